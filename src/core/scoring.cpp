/*
 * Scores one choice question in two passes: the first counts the right answers to fix the share,
 * the second adds or takes off that share for each ticked answer.
 */
#include "scoring.h"

#include <cmath>

namespace arm {

double calcBilling(const std::vector<OfferedAnswer>& infoAns) {
    constexpr double maxBilling = 5;
    int countRight = 0;
    for (const auto& a : infoAns)
        if (a.rightAnswer == 1) ++countRight;
    if (countRight == 0) throw UnscorableQuestion();
    // Two right answers make a share of 2.5, so one right and one wrong tick cancel to 0.
    const double delta = maxBilling / countRight;
    double res = 0;
    for (const auto& a : infoAns) {
        if (a.chosen != 1) continue;
        if (a.rightAnswer == 1) res += delta;
        if (a.rightAnswer == 0) res -= delta;
    }
    if (res > maxBilling || std::isnan(res)) return maxBilling;
    if (res < 0) return 0;
    return res;
}

}  // namespace arm
