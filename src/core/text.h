#pragma once
// Text helpers shared by the programs.
#include <cstddef>
#include <string>
#include <string_view>

namespace arm {

// Removes leading and trailing white space in the Unicode sense (see isUnicodeSpace), control
// characters among it: the one trimming rule of both programs.
std::string trimSpaces(std::string_view text);

// The stored form of a surname, name or patronymic (UTF-8): trimmed, Latin capitals lowered, the
// first letter and the one after the first hyphen in capitals (Latin and Cyrillic letters).
std::string myUcfirst(std::string_view text);

// One UTF-8 character of a text: its code point and its length in bytes.
struct Utf8Char {
    char32_t code;
    std::size_t length;  // 0 for a malformed or overlong sequence
};
Utf8Char utf8At(std::string_view text, std::size_t at);

// White space in the Unicode sense, and the invisible characters that stand for nothing (zero
// widths, direction marks): what a pasted text brings along without the reader seeing it.
bool isUnicodeSpace(char32_t code);

// A text as the pupil reads it: every decimal point between two digits becomes a comma
// ("Оценка: 8.25 из 10" -> "Оценка: 8,25 из 10").
std::string withDecimalCommas(std::string text);

// A wait as the pupil reads it: "40 с" below a minute, else whole minutes rounded up ("2 мин").
std::string waitInWords(long seconds);

}  // namespace arm
