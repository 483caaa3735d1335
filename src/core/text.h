#pragma once
// Text helpers shared by the programs.
#include <string>
#include <string_view>

namespace arm {

// Removes leading and trailing spaces and control characters (everything up to U+0020).
std::string trimSpaces(std::string_view text);

// The stored form of a surname, name or patronymic (UTF-8): trimmed, Latin capitals lowered, the
// first letter and the one after the first hyphen in capitals (Latin and Cyrillic letters).
std::string myUcfirst(std::string_view text);

}  // namespace arm
