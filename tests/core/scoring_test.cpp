// Scoring of choice questions.
#include <gtest/gtest.h>

#include "core/scoring.h"

namespace arm {
namespace {

// rights/chosen as strings of 0 and 1, one character per offered answer.
std::vector<OfferedAnswer> answers(const std::string& rights, const std::string& chosen) {
    std::vector<OfferedAnswer> out;
    // The length comes from rights, so chosen needs at least as many characters. Subtracting '0'
    // turns a digit into its number, which lets a row pass a flag of 2.
    for (std::size_t i = 0; i < rights.size(); ++i)
        out.push_back({rights[i] - '0', chosen[i] - '0'});
    return out;
}

// The results fit 5 * (right ticks - wrong ticks) / right answers, with 0 as the floor. For 11100
// and 11010 that is 5 * (2 - 1) / 3 = 5/3; for 10011 the difference is -1, so the score is 0.
TEST(Scoring, SharesOfFiveClampedAndUnrounded) {
    struct Case {
        const char* name;
        std::string rights, chosen;
        double expected;
    } cases[] = {
        {"one right, chosen", "0100", "0100", 5},
        {"one right, other chosen", "0100", "0010", 0},
        {"two rights, one chosen", "0110", "0100", 2.5},
        {"3 of 5, all right ticked", "11100", "11100", 5},
        {"3 of 5, two right", "11100", "11000", 10.0 / 3},
        {"3 of 5, two right one wrong", "11100", "11010", 5.0 / 3},
        {"3 of 5, one right two wrong", "11100", "10011", 0},
        {"3 of 5, all ticked", "11100", "11111", 5.0 / 3},
        {"nothing chosen", "11100", "00000", 0},
        {"right answer flag 2 changes nothing", "12", "11", 5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(calcBilling(answers(c.rights, c.chosen)), c.expected) << c.name;
}

// With no right answer there is nothing to divide the five points by, so an exception is expected
// instead of a score of 0.
TEST(Scoring, QuestionWithoutRightAnswerIsRefused) {
    EXPECT_THROW(calcBilling(answers("000", "100")), UnscorableQuestion);
    EXPECT_THROW(calcBilling({}), UnscorableQuestion);
}

}  // namespace
}  // namespace arm
