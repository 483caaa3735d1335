// The RTF reader: what the announcement box shows.
#include <gtest/gtest.h>

#include "core/rtf.h"

namespace arm {
namespace {

// plainText reduces the runs from readRtf to their characters, so this table says nothing about
// formatting; the tests below cover that.
TEST(Rtf, TextOfSmallDocuments) {
    struct Case {
        const char* name;
        // Raw strings keep the RTF backslashes as they are; ordinary literals serve where real
        // line ends or broken bytes are needed.
        std::string rtf;
        std::string text;
    } cases[] = {
        {"plain text without markup", "Hello, world", "Hello, world"},
        {"Cyrillic escapes in windows-1251",
         R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2, \'b8\'a8!})", "Привет, ёЁ!"},
        {"windows-1251 by default", R"({\rtf1 \'c0\'ff})", "Ая"},
        {"font charsets choose the code page",
         R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fnil\fcharset204 Tahoma;}{\f1\fcharset0 Arial;}}\f0\'c0\f1\'c0})",
         "АÀ"},
        {"\\u with a one-character fallback", R"({\rtf1\uc1 \u1055?\u1088?\u1080?})", "При"},
        {"\\u with an escaped fallback of two", R"({\rtf1\uc2\u1055\'3f\'3fx})", "Пx"},
        {"negative \\u", R"({\rtf1\uc0\u-3913})", "\xEF\x82\xB7"},
        {"paragraphs, lines and tabs", R"({\rtf1 a\par b\line c\tab d})", "a\nb\nc\td"},
        {"file line ends are not text", "{\\rtf1 a\r\nb\nc}", "abc"},
        {"escaped symbols", R"({\rtf1 \{x\} \\ \~y})", "{x} \\ \xC2\xA0y"},
        {"destinations not shown",
         R"({\rtf1{\info{\title T}{\author A}}{\stylesheet{\s0 Normal;}}{\*\generator G;}{\pict\pngblip 89504e47}X})",
         "X"},
        {"unknown destination", R"({\rtf1 {\*\unknowndest hidden {\b deeper}}shown})", "shown"},
        {"unknown control words are dropped", R"({\rtf1\viewkind4\pard\qc\sa200\sl276\slmult1 ok})",
         "ok"},
        {"letters stored as themselves stay themselves", "{\\rtf1 Привет \\'e0}", "Привет а"},
        // Broken input gives what could be read.
        {"unclosed group", R"({\rtf1 abc{\b def)", "abcdef"},
        {"extra closing braces", R"({\rtf1 a}}}b)", "ab"},
        {"cut hex escape", R"({\rtf1 x\'4)", "x"},
        {"backslash at the end", "{\\rtf1 x\\", "x"},
        {"\\u without a number", R"({\rtf1 a\u})", "a"},
        {"malformed UTF-8", "{\\rtf1 a\xFF\xC3z}", "a\xC3\xBF\xC3\x83z"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(plainText(readRtf(c.rtf)), c.text) << c.name;
}

TEST(Rtf, GroupsKeepTheirFormatting) {
    const auto runs = readRtf(R"({\rtf1 a{\b b{\i c}d}\ul e\ulnone f})");
    // Stops the test on a wrong count, since the lines below index the runs unchecked.
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[0].text, "a");
    EXPECT_FALSE(runs[0].bold);
    EXPECT_EQ(runs[1].text, "b");
    EXPECT_TRUE(runs[1].bold);
    EXPECT_FALSE(runs[1].italic);
    EXPECT_EQ(runs[2].text, "c");
    EXPECT_TRUE(runs[2].bold && runs[2].italic);
    EXPECT_EQ(runs[3].text, "d");
    // Closing the inner group brings back the state from before its opening brace: italic ends,
    // bold goes on.
    EXPECT_TRUE(runs[3].bold && !runs[3].italic);
    EXPECT_EQ(runs[4].text, "e");
    EXPECT_TRUE(runs[4].underline && !runs[4].bold);
    EXPECT_EQ(runs[5].text, "f");
    EXPECT_FALSE(runs[5].underline);
}

TEST(Rtf, ColoursAndSizes) {
    const auto runs = readRtf(
        R"({\rtf1{\colortbl ;\red255\green0\blue0;\red0\green0\blue192;}\fs28\cf1 red\cf0\fs20 auto\cb2 marked\plain plain})");
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, "red");
    // Entry 0 of the colour table is the empty one before the first semicolon, so \cf1 means
    // 255,0,0 and \cb2 means 0,0,192.
    EXPECT_EQ(runs[0].color, (RtfColor{255, 0, 0}));
    EXPECT_EQ(runs[0].halfPoints, 28);
    // \cf0 selects the empty entry, the automatic colour, which is reported as no value.
    EXPECT_FALSE(runs[1].color.has_value());
    EXPECT_EQ(runs[1].halfPoints, 20);
    EXPECT_EQ(runs[2].background, (RtfColor{0, 0, 192}));
    EXPECT_FALSE(runs[3].background.has_value());
    // \plain goes back to RTF's default of 24 half-points, 12 points, and drops the background set
    // by \cb2.
    EXPECT_EQ(runs[3].halfPoints, 24);
}

}  // namespace
}  // namespace arm
