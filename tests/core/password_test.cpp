#include <gtest/gtest.h>

#include "core/password.h"

TEST(Password, HashThenCheck) {
    const std::string hash = arm::HashPassword("Ivanov2026");
    EXPECT_EQ(hash.size(), 60u);
    EXPECT_EQ(hash.substr(0, 7), "$2a$10$");
    EXPECT_TRUE(arm::CheckPassword("Ivanov2026", hash));
    EXPECT_FALSE(arm::CheckPassword("ivanov2026", hash));
}
