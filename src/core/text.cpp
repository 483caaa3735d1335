#include "text.h"

namespace arm {

std::string trimSpaces(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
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
    const auto b0 = static_cast<unsigned char>(text[at]), b1 = static_cast<unsigned char>(text[at + 1]);
    const unsigned code = ((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu);
    if ((b0 & 0xE0u) != 0xC0u) return;
    unsigned upper = code;
    if (code >= 0x430 && code <= 0x44F) upper = code - 0x20;        // а..я
    else if (code >= 0x450 && code <= 0x45F) upper = code - 0x50;   // ѐ..џ, ё among them
    text[at] = static_cast<char>(0xC0u | (upper >> 6));
    text[at + 1] = static_cast<char>(0x80u | (upper & 0x3Fu));
}

}  // namespace

std::string myUcfirst(std::string_view text) {
    std::string out = trimSpaces(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    capitalAt(out, 0);
    const auto hyphen = out.find('-');
    if (hyphen != std::string::npos) capitalAt(out, hyphen + 1);
    return out;
}

}  // namespace arm
