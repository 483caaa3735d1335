// The schema and the demo data carry the statements the workstation runs against them.
#include <gtest/gtest.h>

#include "test_database.h"

namespace arm {
namespace {

using db::Value;

struct Named {
    std::string sql;
    std::vector<Value> values;
};

// Binds ":name" markers from a name -> value list, as the catalog does.
db::Result runNamed(test::TestDatabase& database, const std::string& sql,
                    const std::map<std::string, Value>& params) {
    // The values are pushed in the order bindNames lists the names, because run() matches them to
    // the statement's parameters by position.
    const auto named = db::bindNames(sql);
    std::vector<Value> values;
    for (const auto& name : named.names) {
        // Markers keep the case of the SQL text while callers give lower-case keys: ":usersID" is
        // looked up as "usersid". A key written with a capital would not be found.
        std::string lower = name;
        // tolower takes an int that must fit an unsigned char, so the cast keeps a negative char
        // from being undefined behaviour.
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // at() throws std::out_of_range for a marker without a value, so a misspelt key ends the
        // test instead of binding something else.
        values.push_back(params.at(lower));
    }
    return database.run(named.sql, values);
}

class SchemaTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so every test here gets its own TestDatabase
    // object.
    test::TestDatabase database;
};

TEST_F(SchemaTest, AuthorizationLookupFindsOnlyActiveParticipants) {
    // The GROUP BY matters for a login that fails the conditions: the query then gives no row at
    // all, where a bare count would give one row holding 0.
    const std::string sql =
        "SELECT count(`id`) as countUser, `id`,`password`,concat(`surname`,' ',`name`,' ',"
        "`patronymic`) as fio FROM `gor_users` WHERE `email` = :login and `roleID`=4 and "
        "`isActive`>0 group by `id`,`password`,`surname`,`name`,`patronymic`";
    auto ivanov = runNamed(database, sql, {{"login", std::string("ivanov@demo.arm")}});
    ASSERT_EQ(ivanov.rows.size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(ivanov.rows[0][0]), 1);
    EXPECT_EQ(std::get<std::int64_t>(ivanov.rows[0][1]), 1204);
    EXPECT_EQ(std::get<std::string>(ivanov.rows[0][2]).substr(0, 7), "$2a$10$");
    EXPECT_EQ(std::get<std::string>(ivanov.rows[0][3]), "Иванов Иван Иванович");
    for (const char* login : {"sidorov@demo.arm", "expert@demo.arm", "nobody@demo.arm"})
        EXPECT_TRUE(runNamed(database, sql, {{"login", std::string(login)}}).rows.empty()) << login;
}

// An aggregate without GROUP BY gives one row even when nothing matches. For user 1205 min() is
// then NULL and the CASE turns it into the text. The subquery is used as a single value, so two
// active periods would make the statement fail.
TEST_F(SchemaTest, ClassOfStudyInApplicationsOrNoApplications) {
    const std::string sql =
        "SELECT case when min(D.`classStudy`) IS NULL or min(D.`classStudy`) = '' then 'Нет "
        "заявок' else min(D.`classStudy`) end as classStudy FROM `gor_application` D WHERE "
        "D.`periodID`=(SELECT `id` FROM `gor_periods` WHERE `active`=1) and D.`userID`=:usersID";
    auto ivanov = runNamed(database, sql, {{"usersid", std::int64_t{1204}}});
    ASSERT_EQ(ivanov.rows.size(), 1u);
    EXPECT_EQ(std::get<std::string>(ivanov.rows[0][0]), "10");
    auto petrova = runNamed(database, sql, {{"usersid", std::int64_t{1205}}});
    EXPECT_EQ(std::get<std::string>(petrova.rows[0][0]), "Нет заявок");
}

TEST_F(SchemaTest, ApplicationsOpenWhileTheCurrentPeriodRuns) {
    const std::string sql =
        "SELECT CASE WHEN NOW()>=`dateStart` and NOW()<=`dateEnd` THEN 1 ELSE 0 END AS "
        "openingReception FROM `gor_periods` where `active`=1";
    auto open = database.run(sql);
    ASSERT_EQ(open.rows.size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(open.rows[0][0]), 1);
    // The period stays active but now ended a day ago, so the row is still found and its CASE
    // falls to 0.
    database.run("UPDATE gor_periods SET dateEnd = NOW() - INTERVAL 1 DAY WHERE active = 1");
    EXPECT_EQ(std::get<std::int64_t>(database.run(sql).rows[0][0]), 0);
    // Without an active period there is no row to evaluate: the result is empty, not 0.
    database.run("UPDATE gor_periods SET active = 0");
    EXPECT_TRUE(database.run(sql).rows.empty());
}

// The comma joins are inner joins, so an application whose direction, level, period or status row
// is missing would drop out of the list. The count of 7 catches that as well as a lost
// application.
TEST_F(SchemaTest, HistoryListsEveryParticipationInOrder) {
    const std::string sql =
        "SELECT D.`name`,B.`nameEdu`,C.`nameLevel`,A.`result`, "
        "E.`nameStatus`,A.`statusparticipantID`"
        " FROM `gor_application` A, `gor_educationallist` B ,`gor_levelolimp` C, `gor_periods` "
        "D,`gor_statusparticipant` E WHERE A.`userID`=:userID and B.`id`=A.`educationlListID` and "
        "C.`id`=A.`levelolimpID`and D.`id`=A.`periodID` and E.`id`=A.`statusparticipantID` order "
        "by A.`periodID`,C.`id`,B.`nameEdu`";
    auto history = runNamed(database, sql, {{"userid", std::int64_t{1204}}});
    ASSERT_EQ(history.rows.size(), 7u);
    EXPECT_EQ(std::get<std::string>(history.rows[0][0]), "2025-2026");
    EXPECT_EQ(std::get<std::string>(history.rows[0][2]), "Муниципальный");
    EXPECT_DOUBLE_EQ(std::get<double>(history.rows[0][3]), 38.5);
    EXPECT_EQ(std::get<std::string>(history.rows[0][4]), "Победитель");
    EXPECT_EQ(std::get<std::string>(history.rows[5][1]),
              "Олимпиада по физике имени Дж. К. Максвелла");
    EXPECT_EQ(std::get<std::string>(history.rows.back()[1]), "Химия");
    EXPECT_TRUE(runNamed(database, sql, {{"userid", std::int64_t{1205}}}).rows.empty());
}

TEST_F(SchemaTest, OneResultPerPupilTestAndQuestion) {
    const std::string insert =
        "INSERT INTO gor_resulttest (educationlListID, idThemeLearning, idQuestion, userId, "
        "periodID, estimate) VALUES (30, 901, 9011, 1205, 7, 5)";
    // The first insert stands outside the try block: a failure here is a fault in the demo data or
    // schema, not the duplicate being tested.
    database.run(insert);
    try {
        database.run(insert);
        FAIL() << "a second result row was stored";
    } catch (const db::Error& e) {
        // Any other database error, such as a missing column, also lands here and fails the check.
        EXPECT_TRUE(e.duplicateKey()) << e.what();
    }
}

TEST_F(SchemaTest, AnnouncementIsSevenBitRtf) {
    auto rows = database.run("SELECT BodyAdv FROM gor_advertisement1 WHERE roleID=4").rows;
    ASSERT_EQ(rows.size(), 1u);
    const auto& rtf = std::get<std::string>(rows[0][0]);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find("\\'d3\\'e2"), std::string::npos);
    // Reading each byte as unsigned char is needed: as a signed char, a byte of 128 or more would
    // be negative and pass the comparison.
    for (unsigned char c : rtf) EXPECT_LT(c, 128u);
}

}  // namespace
}  // namespace arm
