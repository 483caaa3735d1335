#include "text.h"

namespace arm {

std::string trimSpaces(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        const Utf8Char c = utf8At(text, begin);
        // A malformed byte ends the trimming and stays in the text; with length 0 the loop would
        // otherwise never move on.
        if (c.length == 0 || !isUnicodeSpace(c.code)) break;
        begin += c.length;
    }
    while (end > begin) {
        std::size_t last = end - 1;  // the first byte of the last character
        while (last > begin && (static_cast<unsigned char>(text[last]) & 0xC0u) == 0x80u) --last;
        const Utf8Char c = utf8At(text, last);
        // The decoded length must reach exactly to `end`. If it does not, the tail holds broken or
        // stray bytes, and they are kept.
        if (c.length != end - last || !isUnicodeSpace(c.code)) break;
        end = last;
    }
    return std::string(text.substr(begin, end - begin));
}

namespace {

// The capital of a Latin or Cyrillic letter at the start of `text`, written in place.
void capitalAt(std::string& text, std::size_t at) {
    if (at >= text.size()) return;
    auto& c = text[at];
    if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
        return;
    }
    if (at + 1 >= text.size()) return;
    const auto b0 = static_cast<unsigned char>(text[at]),
               b1 = static_cast<unsigned char>(text[at + 1]);
    const unsigned code = ((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu);
    if ((b0 & 0xE0u) != 0xC0u) return;
    unsigned upper = code;
    if (code >= 0x430 && code <= 0x44F)
        upper = code - 0x20;  // а..я
    else if (code >= 0x450 && code <= 0x45F)
        upper = code - 0x50;  // ѐ..џ, ё among them
    text[at] = static_cast<char>(0xC0u | (upper >> 6));
    text[at + 1] = static_cast<char>(0x80u | (upper & 0x3Fu));
}

}  // namespace

std::string myUcfirst(std::string_view text) {
    std::string out = trimSpaces(text);
    // Bytes of multi-byte characters never fall in A..Z, so Cyrillic capitals pass unchanged.
    // Lowering must come before capitalAt, or it would undo the capitals: " ANNA-MARIA " becomes
    // "Anna-Maria".
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    capitalAt(out, 0);
    const auto hyphen = out.find('-');
    if (hyphen != std::string::npos) capitalAt(out, hyphen + 1);
    return out;
}

// `at` must be below the text's size, since the lead byte is read without a check.
Utf8Char utf8At(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return {0, 0};
    // The shifted mask keeps the lead byte's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for
    // 4.
    char32_t code = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return {0, 0};
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // The smallest code that needs each length, indexed by length. C0 80 decodes to 0, below 0x80,
    // and is refused as overlong; surrogates are refused as well.
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

bool isUnicodeSpace(char32_t code) {
    if (code <= 0x20 || (code >= 0x7F && code <= 0xA0)) return true;  // with C0 and C1 controls
    switch (code) {
        case 0x1680:
        case 0x180E:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
        case 0xFEFF:
            return true;
        default:
            return (code >= 0x2000 && code <= 0x200F) ||  // spaces, zero widths, direction marks
                   (code >= 0x202A && code <= 0x202E) || (code >= 0x2060 && code <= 0x2069);
    }
}

std::string withDecimalCommas(std::string text) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The bounds guarantee a neighbour on both sides, and i + 1 < size does not wrap on an empty
    // text. A point at either end stays.
    for (std::size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] == '.' && digit(text[i - 1]) && digit(text[i + 1])) text[i] = ',';
    return text;
}

std::string waitInWords(long seconds) {
    return seconds < 60 ? std::to_string(seconds) + " с"
                        : std::to_string((seconds + 59) / 60) + " мин";
}

}  // namespace arm
