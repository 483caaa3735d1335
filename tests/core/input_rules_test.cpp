// The strict rules both programs apply to what arrives from outside: mailboxes, control
// characters, and how deep a JSON text may nest.
#include <gtest/gtest.h>

#include <string>

#include "core/input_rules.h"
#include "core/json_depth.h"
#include "core/text.h"

namespace arm {
namespace {

TEST(InputRules, AMailboxIsOneAddressOfTheUsualCharacters) {
    struct Case {
        std::string address;
        bool mailbox;
    } cases[] = {
        {"ivanov@demo.arm", true},
        {"o'neil+olymp_2026@mail.school-7.ru", true},
        {"иванов@почта.рф", true},
        {"a.b.c@x.y", true},
        {"no-at.demo.arm", false},
        {"a@@demo.arm", false},
        {"a@b@demo.arm", false},
        {"@demo.arm", false},
        {"ivanov@", false},
        {"ivanov@demo", false},  // a domain of one label
        {"ivanov@demo..arm", false},
        {"ivanov@.demo.arm", false},
        {".ivanov@demo.arm", false},
        {"iva..nov@demo.arm", false},
        {"ivanov@-demo.arm", false},
        {"ivanov@demo-.arm", false},
        {"x@demo.arm>NOTIFY=NEVER", false},  // would end the envelope's <address>
        {"a<b>@demo.arm", false},
        {"\"a b\"@demo.arm", false},
        {"a b@demo.arm", false},
        {"a,b@demo.arm", false},
        {"a;b@demo.arm", false},
        {"a\\b@demo.arm", false},
        {"a(b)@demo.arm", false},
        {"a@[127.0.0.1]", false},
        {"a@demo.arm\r\nRCPT TO:<b@x.y>", false},
        {std::string("a\0b@demo.arm", 12), false},
        {"ivanov\u00a0@demo.arm", false},    // a non-breaking space
        {"ivanov\u200b@demo.arm", false},    // a zero width space
        {"ivanov@demo.arm\u202e", false},    // a direction mark
        {"ivanov\xc2@demo.arm", false},      // a broken character
        {"ivanov\xc0\xa0@demo.arm", false},  // an overlong one
        {std::string(65, 'a') + "@demo.arm", false},
        {std::string(64, 'a') + "@demo.arm", true},
        {"a@" + std::string(64, 'b') + ".arm", false},
        {"a@" + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(63, 'd') +
             "." + std::string(63, 'e'),
         false},  // labels of 63, but 257 bytes in all
    };
    for (const auto& c : cases) EXPECT_EQ(rules::isMailbox(c.address), c.mailbox) << c.address;
}

TEST(InputRules, ControlCharactersAreNeverText) {
    for (const std::string& text : {std::string("Иван\0ов", 13), std::string("Иван\x7f"),
                                    std::string("\tИван"), std::string("Иван\n")}) {
        EXPECT_TRUE(rules::hasControl(text)) << text;
        EXPECT_TRUE(rules::hasForbiddenLetters(text)) << text;
    }
    for (const std::string& text : {"Иванов-Петров", "Лицей № 2", "(+7)9001234567", "ё"})
        EXPECT_FALSE(rules::hasForbiddenLetters(text)) << text;
    EXPECT_TRUE(rules::hasForbiddenLetters("Ivanov"));
}

TEST(Text, DecimalCommasOnlyBetweenDigits) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"Оценка: 8.25 из 10", "Оценка: 8,25 из 10"},
        {"Оценка: 10 из 10.", "Оценка: 10 из 10."},  // a full stop stays
        {".5 и 5.", ".5 и 5."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(withDecimalCommas(c.text), c.shown) << c.text;
}

TEST(Text, TrimmingTakesEverySpaceOfUnicode) {
    struct Case {
        std::string text, trimmed;
    } cases[] = {
        {" \t\r\nivanov@demo.arm \r\n", "ivanov@demo.arm"},
        {"\u00a0ivanov@demo.arm\u00a0", "ivanov@demo.arm"},  // no-break spaces
        {"\u2003\u200bИванов\u3000\ufeff", "Иванов"},        // em, zero width, ideographic
        {"Иван Иванов", "Иван Иванов"},                      // inside stays
        {"\u00a0", ""},
        {"Ё", "Ё"},
        {"ивано\xd0", "ивано\xd0"},  // a broken last character is no space
    };
    for (const auto& c : cases) EXPECT_EQ(trimSpaces(c.text), c.trimmed) << c.text;
}

TEST(JsonDepth, NestingIsCountedOutsideStrings) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    struct Case {
        std::string text;
        bool within;
    } cases[] = {
        {nested(kMaxJsonDepth), true},
        {nested(kMaxJsonDepth + 1), false},
        {std::string(100000, '['), false},  // unclosed: refused before the parser sees it
        {R"({"a":{"b":{"c":[1,2,{"d":null}]}}})", true},
        {"\"" + std::string(1000, '[') + "\"", true},               // brackets inside a string
        {R"(["\"[[[[", "\\"])" + nested(kMaxJsonDepth - 1), true},  // escapes end no string
        {R"(["\\")" + nested(kMaxJsonDepth) + "]", false},          // an escaped backslash does
        {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonDepthWithin(c.text), c.within) << c.text.substr(0, 80);
}

}  // namespace
}  // namespace arm
