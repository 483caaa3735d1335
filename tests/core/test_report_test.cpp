// Texts of the test run and of the personal results report.
#include <gtest/gtest.h>

#include "core/test_report.h"

namespace arm {
namespace {

TEST(TestReport, PictureSourcesPointAtTheDocumentServer) {
    // The base goes straight before the value, so it has to bring its own trailing slash. The
    // attribute's letter case stays as written.
    EXPECT_EQ(
        pointSourcesAt(R"(<img src="a.png"><IMG SRC="b/c.png"><img Src="d.png">)",
                       "http://h:17002/"),
        R"(<img src="http://h:17002/a.png"><IMG SRC="http://h:17002/b/c.png"><img Src="http://h:17002/d.png">)");
    // Neither form has src directly followed by an equals sign and a double quote, so nothing is
    // inserted.
    EXPECT_EQ(pointSourcesAt("src=' and srcset=\"x\"", "B/"), "src=' and srcset=\"x\"");
    EXPECT_EQ(pointSourcesAt("no pictures", "B/"), "no pictures");
}

TEST(TestReport, ScoresAndTheWaitingNote) {
    // Three decimals are kept even for 0, and the caller supplies the decimal sign.
    EXPECT_EQ(formatScore(10.0 / 3, ','), "3,333");
    EXPECT_EQ(formatScore(0, '.'), "0.000");
    struct Case {
        // Scores up to and including 0.5 give the waiting note. Above that, trailing zeros are
        // dropped, unlike in formatScore: 1.5 gives 1,5 and 2 gives 2.
        double score;
        const char* text;
    } cases[] = {{0, "Ожидает экспертизы"},
                 {0.5, "Ожидает экспертизы"},
                 {0.4, "Ожидает экспертизы"},
                 {0.51, "0,51"},
                 {1.5, "1,5"},
                 {2, "2"},
                 {3.25, "3,25"}};
    for (const auto& c : cases) EXPECT_EQ(freeScoreText(c.score, ','), c.text) << c.score;
}

TEST(TestReport, ReportTable) {
    // Without questions the table still has its heading and total rows, with a maximum of 0.
    const std::string empty = resultsReport({}, {}, "http://h/", ',');
    EXPECT_EQ(
        empty,
        "<table align=\"CENTER\" border=\"1\" cellspacing=\"0\" "
        "cellpadding=\"0\"><tr><th>Вопрос</th>"
        "<th>Баллы</th></tr><tr><th bgcolor=\"blue\"><font color=\"white\">ИТОГО</font></th>"
        "<th bgcolor=\"blue\"><font color=\"white\">Сумма баллов 0,000<BR>из 0 возможных</font>"
        "</th></tr></table>");
    const std::string report =
        resultsReport({{"<p>Q1 <img src=\"q.png\"></p>", 10.0 / 3}, {"Q2", 0}},
                      {{"Q3", 0}, {"Q4", 4}}, "http://h/", ',');
    EXPECT_NE(report.find("<tr><td><p>Q1 <img src=\"http://h/q.png\"></p></td><td "
                          "align=\"center\">3,333</td></tr>"),
              std::string::npos);
    EXPECT_NE(report.find("<td>Q2</td><td align=\"center\">0,000</td>"), std::string::npos);
    EXPECT_NE(report.find("<td>Q3</td><td align=\"center\">Ожидает экспертизы</td>"),
              std::string::npos);
    EXPECT_NE(report.find("<td>Q4</td><td align=\"center\">4</td>"), std::string::npos);
    // 10/3 + 0 + 0 + 4 is 7,333, and four questions at five points make 20. Q3 counts towards the
    // maximum although it is still waiting.
    EXPECT_NE(report.find("Сумма баллов 7,333<BR>из 20 возможных"), std::string::npos);
    EXPECT_LT(report.find("Q2"), report.find("Q3")) << "choice questions come first";
}

TEST(TestReport, Countdown) {
    struct Case {
        // Milliseconds are cut off, not rounded: 359,999 ms shows as 0:5:59. The fields are not
        // padded, so 545 seconds show as 0:9:5.
        long long ms;
        const char* text;
        // The limit lies between 5 and 6 in the minutes field: 0:5:59 is red and 0:6:0 is not,
        // while 1:3:0 is red because of its 3.
        bool red;
    } cases[] = {
        {(9 * 60 + 5) * 1000LL, "0:9:5", false},
        {(63 * 60) * 1000LL, "1:3:0", true},  // only the minutes field is compared
        {(6 * 60) * 1000LL, "0:6:0", false},
        {(5 * 60 + 59) * 1000LL + 999, "0:5:59", true},
        {(2 * 3600 + 10 * 60) * 1000LL, "2:10:0", false},
        {0, "0:0:0", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countdownText(c.ms), std::string("До окончания тестирования осталось ") + c.text);
        EXPECT_EQ(countdownIsRed(c.ms), c.red) << c.text;
    }
}

}  // namespace
}  // namespace arm
