// Password hashing and verification of the accounts.
#include <gtest/gtest.h>

#include "core/password.h"

namespace arm {
namespace {

// The 55-byte cut falls inside a letter of this key: 18 letters fill 54 bytes, so byte 55 is the
// first of the nineteenth.
const std::string kCjk20 = [] {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "中";  // three UTF-8 bytes each, 60 in all
    return s;
}();

// The 60 characters are seven of prefix, 22 of salt and 31 of digest; cost 10 stands for 2^10 =
// 1024 rounds.
TEST(Password, HashIsFreshTwoACost10AndVerifies) {
    const std::string first = HashPassword("Ivanov2026");
    const std::string second = HashPassword("Ivanov2026");
    EXPECT_EQ(first.size(), 60u);
    EXPECT_EQ(first.substr(0, 7), "$2a$10$");
    EXPECT_NE(first, second) << "every hash has its own salt";
    // Both hashes accept the password although they differ, because the salt and cost needed to
    // check it are part of the stored string.
    EXPECT_TRUE(CheckPassword("Ivanov2026", first));
    EXPECT_TRUE(CheckPassword("Ivanov2026", second));
    EXPECT_FALSE(CheckPassword("ivanov2026", first));
    EXPECT_FALSE(CheckPassword("Ivanov2026 ", first)) << "a trailing space is part of the password";
}

struct Verification {
    const char* name;
    std::string password;
    std::string stored;
    // False means the stored string was parsed and did not match. One that cannot be parsed throws
    // instead, which would fail the test at that row.
    bool expected;
};

TEST(Password, PublishedVectorsAndVariants) {
    const Verification cases[] = {
        // Published bcrypt test data.
        {"vector U*U", "U*U", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW", true},
        {"vector U*U*", "U*U*", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.VGOzA784oUp/Z0DY336zx7pLYAy0lwK",
         true},
        {"vector U*U*U", "U*U*U", "$2a$05$XXXXXXXXXXXXXXXXXXXXXOAcXxm9kjPGEMsLznoKqmqw7tc8WCx4a",
         true},
        {"vector empty", "", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.7uG0VCzI2bS7j6ymqJi9CdcdxiRTWNy", true},
        {"wrong password", "U*U*", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",
         false},
        // A key longer than 55 bytes is cut to 55, so a hash of all 72 bytes does not verify.
        {"72-byte vector",
         "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789chars after 72 "
         "are ignored",
         "$2a$05$abcdefghijklmnopqrstuu5s2v8.iXieOjg/.AySBTTZIIVFJeBui", false},
        // 20 three-byte letters hashed whole (60 bytes) by another implementation.
        {"60-byte key", kCjk20, "$2a$04$abcdefghijklmnopqrstuuVO5IxWYDDe/XKdlfa8htOu8ei5SBW.O",
         false},
        // Parsed, but only lower-case "$2a$" strings can match.
        {"capital A", "U*U", "$2A$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW", false},
        {"$2$ prefix", "U*U", "$2$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW", false},
        {"trailing space typed", "secret",
         "$2a$04$abcdefghijklmnopqrstuuff6.vBbPTBy744nYKlDGJIB6Zo02z6u", false},
        {"trailing space kept", "secret ",
         "$2a$04$abcdefghijklmnopqrstuuff6.vBbPTBy744nYKlDGJIB6Zo02z6u", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckPassword(c.password, c.stored), c.expected) << c.name;
}

TEST(Password, KeyIsCutTo55BytesOfUtf8) {
    const std::string hash = HashPassword(kCjk20);
    // This key is 57 bytes long, but only the first 55 count after the cut, and they equal those
    // of the hashed key, so it verifies.
    std::string sameFirst55 =
        kCjk20.substr(0, 18 * 3) + "丁";  // "丁" shares its first byte with "中"
    EXPECT_TRUE(CheckPassword(sameFirst55, hash));
    // With 54 bytes the key ends one short of the cut, so it differs from the hashed one. The cut
    // therefore counts bytes, not whole letters.
    EXPECT_FALSE(CheckPassword(kCjk20.substr(0, 18 * 3), hash));
}

TEST(Password, UnparsableStoredStringsAreErrorsNotWrongPasswords) {
    const char* invalid[] = {
        "",
        "$2a$05$CCCCCCCCCCCCCCCCC",                                      // shorter than 28
        "$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",  // other variants
        "$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",
        "$2x$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",
        "$2a$5$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",   // one-digit cost
        "$2a$xx$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",  // cost not a number
        "$2a$05#CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",  // no "$" after the cost
        "$2a$05$CCCCCCCCCCC!CCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",  // not bcrypt's Base64
        "$2a$05$CCCCCCCCCCCCCCCCCCCC",                                   // salt too short
        "plain text password stored here",
    };
    for (const char* stored : invalid) {
        try {
            // U*U is the right password for the unaltered $2a$05$ string, so a lenient parser
            // could answer true here as easily as false; either answer is a failure.
            CheckPassword("U*U", stored);
            ADD_FAILURE() << "no error for " << stored;
        } catch (const InvalidHashError& e) {
            // The catch is there to compare the message too; an exception of another type passes
            // it by and fails the test.
            EXPECT_STREQ(e.what(), "Invalid hash string") << stored;
        }
    }
    // Costs 3 and 32 lie just outside bcrypt's range of 4 to 31. Both are proper two-digit
    // numbers, so the range matters apart from the syntax.
    for (const char* badCost : {"$2a$03$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",
                                "$2a$32$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"})
        EXPECT_THROW(CheckPassword("U*U", badCost), InvalidHashError) << badCost;
}

}  // namespace
}  // namespace arm
