#include "json_text.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace arm::server {

namespace {

// How many bytes from `at` form a well-formed UTF-8 character (0: `at` starts none), and how
// many begin one that breaks off: the part a single U+FFFD stands for, as the JSON library does.
struct Sequence {
    std::size_t whole;
    std::size_t broken;
};

// Needs at < text.size(). One of the two counts is always zero and the other at least 1, so the
// caller's loop moves on. E2 82 41 gives {0, 2}: E2 82 becomes one U+FFFD and 41 is read next as
// "A".
Sequence sequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed second byte shuts out overlong forms (after E0 and F0), surrogates (after
        // ED) and code points above U+10FFFF (after F4). Leads C0 and C1 could start nothing but
        // overlong forms, so they fall to the last branch.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 1};
    }
    std::size_t i = 1;
    for (; i < length && at + i < text.size(); ++i) {
        const unsigned char c = byte(at + i);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) break;
    }
    return i == length ? Sequence{length, 0} : Sequence{0, i};
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const Sequence s = sequenceAt(text, i);
            if (s.whole > 0) {
                out.append(text, i, s.whole);
                i += s.whole;
            } else {
                out += "\xEF\xBF\xBD";
                i += s.broken;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

void appendJsonNumber(std::string& out, std::int64_t number) {
    // The longest value, the minimum of int64_t, takes 20 characters. to_chars writes no
    // terminating zero, so the text is bounded by the end pointer.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

void appendJsonNumber(std::string& out, double number) {
    // Rare in replies: the library's own shortest form ("5.0", "1e+16", null for NaN).
    out += nlohmann::json(number).dump();
}

}  // namespace arm::server
