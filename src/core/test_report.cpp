/*
 * Builds the HTML results table and the texts around it. resultsReport sends both row lists
 * through one lambda that differs only in the score formatter it is given; the lambda appends to
 * the shared html and to both totals, so the total row has to come after both calls. The two
 * countdown functions reduce the time to whole seconds in the same way, so text and colour agree.
 */
#include "test_report.h"

#include <cmath>
#include <cstdio>

namespace arm {
namespace {

std::string withSeparator(std::string text, char decimalSeparator) {
    for (auto& c : text)
        if (c == '.') c = decimalSeparator;
    return text;
}

// Only the text is lowered, so the prefix must be given in lower case. `at` must not exceed the
// text's size, or the unsigned subtraction wraps round.
bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i]) return false;
    return true;
}

}  // namespace

std::string pointSourcesAt(std::string_view html, std::string_view baseAddress) {
    std::string out;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (startsWithIgnoringCase(html, i, "src=\"")) {
            out.append(html.substr(i, 5));
            out.append(baseAddress);
            // Together with the loop's own ++i this passes the five matched characters, which were
            // copied in their original case.
            i += 4;
            continue;
        }
        out += html[i];
    }
    return out;
}

std::string formatScore(double score, char decimalSeparator) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", score);
    return withSeparator(text, decimalSeparator);
}

std::string freeScoreText(double score, char decimalSeparator) {
    // A score of 0.5 rounds to 0 and still shows the waiting text, while 0.6 rounds to 1 and is
    // shown as 0.6.
    if (std::nearbyint(score) == 0) return "Ожидает экспертизы";  // rounds halves to even
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", score);
    return withSeparator(text, decimalSeparator);
}

std::string resultsReport(const std::vector<ResultRow>& choice, const std::vector<ResultRow>& free,
                          std::string_view baseAddress, char decimalSeparator) {
    std::string html =
        "<table align=\"CENTER\" border=\"1\" cellspacing=\"0\" "
        "cellpadding=\"0\"><tr><th>Вопрос</th>"
        "<th>Баллы</th></tr>";
    double summ1 = 0;
    int summ2 = 0;
    const auto addRows = [&](const std::vector<ResultRow>& rows, auto scoreText) {
        for (const auto& row : rows) {
            html += "<tr><td>" + pointSourcesAt(row.bodyQuestion, baseAddress) + "</td>";
            html +=
                "<td align=\"center\">" + scoreText(row.estimate, decimalSeparator) + "</td></tr>";
            summ1 += row.estimate;
            // Every row adds 5 possible points, a free answer still waiting for its score
            // included.
            summ2 += 5;
        }
    };
    addRows(choice, formatScore);
    addRows(free, freeScoreText);
    html +=
        "<tr><th bgcolor=\"blue\"><font color=\"white\">ИТОГО</font></th><th bgcolor=\"blue\">"
        "<font color=\"white\">Сумма баллов " +
        formatScore(summ1, decimalSeparator) + "<BR>из " + std::to_string(summ2) +
        " возможных</font></th></tr></table>";
    return html;
}

std::string countdownText(long long remainingMilliseconds) {
    // Part seconds are dropped and a negative time counts as 0: 3725900 ms is 3725 s, shown as
    // 1:2:5.
    const long long seconds = remainingMilliseconds < 0 ? 0 : remainingMilliseconds / 1000;
    return "До окончания тестирования осталось " + std::to_string(seconds / 3600) + ":" +
           std::to_string(seconds / 60 % 60) + ":" + std::to_string(seconds % 60);
}

bool countdownIsRed(long long remainingMilliseconds) {
    const long long seconds = remainingMilliseconds < 0 ? 0 : remainingMilliseconds / 1000;
    // The seconds are cut off, so 359 s (5:59) gives 5 and is already red, while 360 s gives 6 and
    // is not.
    return seconds / 60 % 60 <= 5;
}

}  // namespace arm
