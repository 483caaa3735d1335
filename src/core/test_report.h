#pragma once
// Texts of the test run and of the personal results report.
#include <string>
#include <string_view>
#include <vector>

namespace arm {

// Prefixes every src=" (letter case ignored) with the document server's base address, so that
// the pictures of a question are fetched from it.
std::string pointSourcesAt(std::string_view html, std::string_view baseAddress);

// "0.000" with the given decimal separator.
std::string formatScore(double score, char decimalSeparator);
// The score cell of a free answer: "Ожидает экспертизы" while the score rounds (halves to even)
// to 0, else the score in its shortest general form.
std::string freeScoreText(double score, char decimalSeparator);

struct ResultRow {
    std::string bodyQuestion;  // HTML
    double estimate = 0;
};

// The report table: choice questions, then free answers, then the total row.
std::string resultsReport(const std::vector<ResultRow>& choice, const std::vector<ResultRow>& free,
                          std::string_view baseAddress, char decimalSeparator);

// The countdown: "До окончания тестирования осталось h:m:s" without leading zeros, and
// whether it is shown in red (the minutes field, hours not counted, is 5 or less).
std::string countdownText(long long remainingMilliseconds);
bool countdownIsRed(long long remainingMilliseconds);

}  // namespace arm
