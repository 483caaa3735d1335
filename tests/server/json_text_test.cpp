// Replies written straight into their buffer read exactly as the JSON library would have written
// them: the workstation and other readers see no difference.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "json_text.h"

namespace {

using namespace arm::server;

std::string library(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string written(std::string_view text) {
    std::string out;
    appendJsonString(out, text);
    return out;
}

TEST(JsonText, StringsAsTheLibraryWritesThem) {
    const std::string cases[] = {
        "",
        "Иванов Иван",
        "quote \" and \\ backslash",
        "\b\f\n\r\t",
        std::string("nul\0x", 5),
        "\x01\x1f\x7f",
        "€ 𝄞 😀",
        "\xC0\xAF",  // overlong
        "\xE2\x82",  // cut at the end
        "\xE2\x82"
        "A",                 // cut before a letter
        "\xE0\x80\x80",      // overlong three bytes
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xF0\x9F\x98",      // four bytes cut
        "\x80\xBF",          // lone continuations
        "\xF5\xFF\xFE",      // never a lead
    };
    for (const auto& text : cases) EXPECT_EQ(written(text), library(text)) << text;
}

// Random bytes, mostly from the ranges where UTF-8 goes wrong.
TEST(JsonText, RandomBytesAsTheLibraryWritesThem) {
    std::mt19937 random(20261214);
    const unsigned char interesting[] = {0x00, 0x1F, 0x22, 0x5C, 0x41, 0x7F, 0x80, 0x8F,
                                         0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
                                         0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xD0, 0xB0};
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 12, '\0');
        for (auto& c : text)
            c = static_cast<char>(random() % 2 ? interesting[random() % sizeof interesting]
                                               : random() % 256);
        ASSERT_EQ(written(text), library(text)) << testing::PrintToString(text);
    }
}

TEST(JsonText, NumbersAsTheLibraryWritesThem) {
    for (const std::int64_t n :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1205},
          std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        std::string out;
        appendJsonNumber(out, n);
        EXPECT_EQ(out, library(n));
    }
    for (const double d : {0.0, 5.0, 31.25, 0.1, 1e16, 1e-7, -2.5, std::nan("")}) {
        std::string out;
        appendJsonNumber(out, d);
        EXPECT_EQ(out, library(d));
    }
}

}  // namespace
