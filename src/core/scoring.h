#pragma once
// Scoring of a choice question of a test.
#include <stdexcept>
#include <vector>

namespace arm {

struct OfferedAnswer {
    int rightAnswer = 0;  // 1: a right answer
    int chosen = 0;       // 1: ticked by the pupil
};

// A question whose data has no right answer cannot be scored.
class UnscorableQuestion : public std::domain_error {
  public:
    UnscorableQuestion() : std::domain_error("the question has no right answer") {}
};

// Each chosen right answer earns an equal share of 5 points, each chosen wrong answer costs one
// share; the sum is clamped to 0..5 and not rounded.
double calcBilling(const std::vector<OfferedAnswer>& infoAns);

}  // namespace arm
