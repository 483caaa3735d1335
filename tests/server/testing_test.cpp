// Recording of test answers on the server: scoring, one row per question, the write-off of a
// broken-off run, and the run's start counting as taken.
#include <gtest/gtest.h>

#include "test_server.h"

namespace arm {
namespace {

using nlohmann::json;

// Each test acts as pupil 1205 through the server's requests, then reads the tables directly to
// see what was stored. Tests 901 and 902 and their questions come from the demo data.
class TestingServer : public ::testing::Test {
  protected:
    test::TestServer server;
    // The initializer logs in through server, so server must stay declared above it: members are
    // initialized in order of declaration.
    std::string token = server.login("petrova@demo.arm", "Petrova2026");

    // Answers are taken only in a started run: the questions are fetched first.
    void start() {
        // A failed ASSERT leaves start() but not the test that called it, which would go on with a
        // run that may not have started.
        for (int test : {901, 902})
            ASSERT_EQ(server.open("Questions", {{"IdThemeLearning", test}}, token).status, 200);
    }

    // For a query whose first column is an integer. An empty result throws from at(), and another
    // column type throws from std::get.
    std::int64_t scalar(const std::string& sql) {
        return std::get<std::int64_t>(server.database.run(sql).rows.at(0).at(0));
    }
    // Ids of a question's answers in display order.
    std::vector<std::int64_t> answers(int question) {
        // The tests pick answers by index in this list, so its order decides which one is meant:
        // index 1 is the right answer of question 9011.
        std::vector<std::int64_t> ids;
        for (const auto& row :
             server.database
                 .run("SELECT Id FROM gor_answers WHERE idQuestion=? ORDER BY sortOrder, Id",
                      {std::int64_t{question}})
                 .rows)
            ids.push_back(std::get<std::int64_t>(row[0]));
        return ids;
    }
    // The estimate is sent as 5 whatever was chosen, so a lower stored score shows that the server
    // worked it out itself. Several chosen ids are joined with commas.
    test::Reply answer(int test, int question, const std::string& chosen) {
        return server.execute("AnswerIns",
                              {{"idtheme", test},
                               {"idtheme1", test},
                               {"idQuestion", question},
                               {"userID", 1205},
                               {"estimate", 5},
                               {"chosen", chosen}},
                              token);
    }
    // Returns -1 when no row exists, which keeps "nothing stored" apart from a stored score of 0.
    double score(int question) {
        const auto rows =
            server.database
                .run("SELECT estimate FROM gor_resulttest WHERE userId=1205 AND idQuestion=?",
                     {std::int64_t{question}})
                .rows;
        return rows.empty() ? -1 : std::get<double>(rows[0][0]);
    }
};

TEST_F(TestingServer, ScoresAreComputedFromTheChosenAnswers) {
    start();
    const auto q12 = answers(9012);  // rights: 2, 3, 5 of 2, 3, 4, 5, 9
    const auto id = [](std::int64_t n) { return std::to_string(n); };
    // The first three answers are 2, 3 and 4: two of the three rights and one wrong. Taking the
    // wrong one off leaves 1 of 3, which agrees with the expected 5/3.
    ASSERT_EQ(answer(901, 9012, id(q12[0]) + "," + id(q12[1]) + "," + id(q12[2])).status, 200);
    EXPECT_NEAR(score(9012), 5.0 / 3, 1e-12)
        << "two right, one wrong; the client's estimate is ignored";
    const auto q11 = answers(9011);
    ASSERT_EQ(answer(901, 9011, id(q11[1])).status, 200);
    EXPECT_EQ(score(9011), 5);
    // The row carries the direction of the test and the current period.
    EXPECT_EQ(scalar("SELECT educationlListID * 100 + periodID FROM gor_resulttest WHERE "
                     "idQuestion=9011 AND userId=1205"),
              3007);
}

TEST_F(TestingServer, RefusalsStoreNothing) {
    start();
    const auto q11 = answers(9011);
    ASSERT_EQ(answer(901, 9011, std::to_string(q11[1])).status, 200);
    const auto again = answer(901, 9011, std::to_string(q11[0]));
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.body["error"], "Ответ на этот вопрос уже записан");
    EXPECT_EQ(score(9011), 5);
    EXPECT_EQ(answer(901, 9012, "").status, 400) << "nothing chosen";
    EXPECT_EQ(answer(901, 9012, std::to_string(q11[0])).status, 400)
        << "an answer of another question";
    EXPECT_EQ(answer(902, 9012, std::to_string(answers(9012)[0])).status, 409)
        << "a question of another test";
    // A choice question whose data has no right answer is refused, never scored.
    server.database.run("UPDATE gor_answers SET rightAnswer=0 WHERE idQuestion=9013");
    const auto unscorable = answer(901, 9013, std::to_string(answers(9013)[0]));
    EXPECT_EQ(unscorable.status, 409) << "a refusal of this answer alone, not of the run";
    EXPECT_EQ(score(9013), -1);
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_resulttest WHERE userId=1205"), 1);
    // Another pupil's results cannot be written.
    EXPECT_EQ(server
                  .execute("AnswerIns",
                           {{"idtheme", 901},
                            {"idtheme1", 901},
                            {"idQuestion", 9011},
                            {"userID", 1204},
                            {"estimate", 5},
                            {"chosen", std::to_string(q11[1])}},
                           token)
                  .status,
              403);
}

TEST_F(TestingServer, WriteOffFromTheBrokenOffQuestion) {
    start();
    const auto free = server.execute("freeAnswerIns",
                                     {{"idtheme", 901},
                                      {"idtheme1", 901},
                                      {"idQuestion", 9014},
                                      {"userID", 1205},
                                      {"bodyAnswer", "Сумма двух нечётных чётна"}},
                                     token);
    ASSERT_EQ(free.status, 200) << free.raw;
    ASSERT_EQ(answer(901, 9011, std::to_string(answers(9011)[1])).status, 200);
    // Broken off on the second question: it and the third get 0; the fourth already has its
    // row (its answer's reply was lost) and keeps it.
    const auto written = server.execute(
        "abortTest", {{"idtheme", 901}, {"idQuestion", 9012}, {"userID", 1205}}, token);
    ASSERT_EQ(written.status, 200) << written.raw;
    EXPECT_EQ(written.body["rowsAffected"], 2);
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_resulttestfreeanswer WHERE userId=1205 AND "
                     "bodyAnswer='Сумма двух нечётных чётна'"),
              1);
    EXPECT_EQ(score(9012), 0);
    EXPECT_EQ(score(9013), 0);
    EXPECT_EQ(score(9011), 5);
    // A write-off of a run whose questions never reached the client (0: from the first) fills
    // in what has no row, a question answered in the middle included.
    server.database.run("DELETE FROM gor_resulttest WHERE userId=1205 AND idQuestion<>9012");
    const auto whole =
        server.execute("abortTest", {{"idtheme", 901}, {"idQuestion", 0}, {"userID", 1205}}, token);
    ASSERT_EQ(whole.status, 200) << whole.raw;
    EXPECT_EQ(whole.body["rowsAffected"], 2);
    EXPECT_EQ(score(9011), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_resulttest WHERE userId=1205"), 3);
}

// The write-off ends only a run that is the pupil's: started by him, in a test still open.
TEST_F(TestingServer, WriteOffOnlyOfThePupilsOwnOpenRun) {
    const json params = {{"idtheme", 901}, {"idQuestion", 9011}, {"userID", 1205}};
    auto refused = server.execute("abortTest", params, token);
    EXPECT_EQ(refused.status, 410) << "never started";
    EXPECT_EQ(refused.body["error"], "Тест не был начат: ответ не принят");
    start();
    server.database.run(
        "UPDATE gor_themelearning SET dateEnd = NOW() - INTERVAL 1 DAY WHERE Id=901");
    refused = server.execute("abortTest", params, token);
    EXPECT_EQ(refused.status, 410) << "long closed";
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_resulttest WHERE userId=1205"), 0);
    // Past his own time in a timed test, the write-off is what ends the run: it is taken.
    server.database.run(
        "UPDATE gor_testattempts SET started = NOW() - INTERVAL 1 HOUR WHERE idThemeLearning=902");
    EXPECT_EQ(
        server.execute("abortTest", {{"idtheme", 902}, {"idQuestion", 0}, {"userID", 1205}}, token)
            .status,
        200);
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_resulttest WHERE userId=1205"), 2);
}

TEST_F(TestingServer, FetchingTheQuestionsCountsAsTakingTheTest) {
    const json tested = {{"idtheme", 901}, {"idtheme1", 901}, {"userID", 1205}};
    EXPECT_EQ(server.open("isTesting", tested, token).body["rows"][0][0], 0);
    EXPECT_EQ(server.open("themelearning", {{"usersID", 1205}, {"usersID1", 1205}}, token)
                  .body["rows"]
                  .size(),
              2u);
    // The run starts: the questions come in their order, the right answers stay hidden.
    const auto questions = server.open("Questions", {{"IdThemeLearning", 901}}, token);
    ASSERT_EQ(questions.body["rows"].size(), 4u);
    EXPECT_EQ(questions.body["rows"][0][0], 9011);
    EXPECT_EQ(questions.body["rows"][3][1], 1);
    // The program is killed here: no answer was written, yet the test counts as taken.
    EXPECT_EQ(server.open("isTesting", tested, token).body["rows"][0][0], 1);
    EXPECT_EQ(server.open("themelearning", {{"usersID", 1205}, {"usersID1", 1205}}, token)
                  .body["rows"]
                  .size(),
              1u);
    // Asked again (the reply was lost), the same run: the same questions, the first start kept.
    server.database.run("UPDATE gor_testattempts SET started = NOW() - INTERVAL 5 MINUTE");
    const auto again = server.open("Questions", {{"IdThemeLearning", 901}}, token);
    EXPECT_EQ(again.body["rows"], questions.body["rows"]);
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_testattempts WHERE userID=1205 AND started < NOW() "
                     "- INTERVAL 4 MINUTE"),
              1);
    // A closed test gives no questions and says so; an open test without questions gives none.
    server.database.run(
        "UPDATE gor_themelearning SET dateEnd = NOW() - INTERVAL 1 DAY WHERE Id=902");
    const auto closed = server.open("Questions", {{"IdThemeLearning", 902}}, token);
    EXPECT_EQ(closed.status, 410);
    EXPECT_EQ(closed.body["error"], "Тестирование по этому тесту закрыто");
    server.database.run(
        "DELETE FROM gor_answers WHERE idQuestion IN (SELECT Id FROM gor_questions "
        "WHERE IdThemeLearning=901)");
    server.database.run("DELETE FROM gor_questions WHERE IdThemeLearning=901");
    const auto empty = server.open("Questions", {{"IdThemeLearning", 901}}, token);
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(empty.body["rows"].empty());
    EXPECT_TRUE(server.open("Answer", {{"id", 9021}}, token).body["rows"].empty());
}

TEST_F(TestingServer, AnswersOnlyInsideTheRunningTest) {
    start();
    const auto right = [&](int question) { return std::to_string(answers(question)[1]); };
    test::TestServer& s = server;
    // A test the pupil never started.
    s.database.run("DELETE FROM gor_testattempts WHERE idThemeLearning=901");
    auto refused = answer(901, 9011, right(9011));
    EXPECT_EQ(refused.status, 410);
    EXPECT_EQ(refused.body["error"], "Тест не был начат: ответ не принят");
    const json free = {{"idtheme", 901},
                       {"idtheme1", 901},
                       {"idQuestion", 9014},
                       {"userID", 1205},
                       {"bodyAnswer", "ответ"}};
    EXPECT_EQ(s.execute("freeAnswerIns", free, token).status, 410);
    // A test whose end date has passed.
    ASSERT_EQ(s.open("Questions", {{"IdThemeLearning", 901}}, token).status, 200);
    s.database.run("UPDATE gor_themelearning SET dateEnd = NOW() - INTERVAL 1 MINUTE WHERE Id=901");
    refused = answer(901, 9011, right(9011));
    EXPECT_EQ(refused.status, 410);
    EXPECT_EQ(refused.body["error"], "Тестирование по этому тесту закрыто: ответ не принят");
    EXPECT_EQ(s.execute("freeAnswerIns", free, token).status, 410);
    // A timed test (902, 20 minutes): inside the pupil's time plus the grace, then no more.
    s.database.run(
        "UPDATE gor_testattempts SET started = NOW() - INTERVAL 20 MINUTE WHERE "
        "idThemeLearning=902");
    EXPECT_EQ(answer(902, 9021, right(9021)).status, 200) << "inside the 30 s grace";
    s.database.run(
        "UPDATE gor_testattempts SET started = NOW() - INTERVAL 21 MINUTE WHERE "
        "idThemeLearning=902");
    refused = answer(902, 9022, right(9022));
    EXPECT_EQ(refused.status, 410);
    EXPECT_EQ(refused.body["error"], "Время тестирования истекло: ответ не принят");
    // A one-choice question takes exactly one answer.
    s.database.run("UPDATE gor_themelearning SET dateEnd = NOW() + INTERVAL 1 DAY WHERE Id=901");
    const auto q11 = answers(9011);
    EXPECT_EQ(answer(901, 9011, std::to_string(q11[0]) + "," + std::to_string(q11[1])).status, 400);
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_resulttest WHERE userId=1205"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_resulttestfreeanswer WHERE userId=1205"), 0);
}

}  // namespace
}  // namespace arm
