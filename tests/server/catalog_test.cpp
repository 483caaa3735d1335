// The catalog over real HTTP: every dataset answers with its declared fields, a pupil reaches
// only his own data, and text travels unchanged.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "test_server.h"

namespace arm {
namespace {

using nlohmann::json;

using test::kIvanov;
// The pupil whose id is put into requests made with Ivanov's token, so that the server has to
// refuse them.
constexpr int kPetrova = 1205;

// GoogleTest builds a new fixture object for each test, so each test talks to its own TestServer
// and cannot rely on what another test wrote. The helpers below turn a catalog entry into a
// request that can be sent, and read single numbers straight from the database to check what a
// request left behind.
class CatalogTest : public ::testing::Test {
  protected:
    // Must stay the first member: rightAnswer is initialised through scalar(), which uses this
    // server's database, and members are initialised in the order they are declared.
    test::TestServer server;
    // Taken before any dataset changes the demo data.
    const std::int64_t rightAnswer =
        scalar("SELECT Id FROM gor_answers WHERE idQuestion=9011 AND rightAnswer=1");

    // The demo pupil's claim for a task of an olympiad, as the electronic appeal sends it.
    auto claimAs(const std::string& token) {
        // The token is captured by value because the returned function outlives the parameter. It
        // also holds the fixture pointer, so it must not be kept after the test ends.
        return [this, token](std::int64_t olympiad, std::int64_t task, const char* text) {
            return server.execute("appealElIns",
                                  {{"usersID", kIvanov},
                                   {"educationID", olympiad},
                                   {"evalutionsystemID", task},
                                   {"claim", text}},
                                  token);
        };
    }

    // Reads the first column of the first row. The query has to yield at least one row with an
    // integer there: at() throws on an empty result and std::get throws on another type, which
    // fails the test instead of returning a made-up number.
    std::int64_t scalar(const std::string& sql) {
        return std::get<std::int64_t>(server.database.run(sql).rows.at(0).at(0));
    }

    // Parameters that make each dataset do real work for the demo pupil Ivanov.
    json sampleParams(const server::Entry& entry) {
        // Keys are in lower case because the lookup below lowers the declared parameter name
        // first. A dataset with a parameter name not listed here or among the overrides makes at()
        // throw, so a new parameter needs a value here.
        const std::map<std::string, json> common = {{"login", "ivanov@demo.arm"},
                                                    {"logins", "ivanov@demo.arm"},
                                                    {"area_id", 2},
                                                    {"userid", kIvanov},
                                                    {"usersid", kIvanov},
                                                    {"usersid1", kIvanov},
                                                    {"user_id", kIvanov},
                                                    {"iduser", 1207},
                                                    {"id", kIvanov},
                                                    {"surname", "Иванов"},
                                                    {"name", "Иван"},
                                                    {"patronymic", "Иванович"},
                                                    {"phone", "(+7)9001234567"},
                                                    {"areaid", 2},
                                                    {"schoolid", 201},
                                                    {"classstudy", 10},
                                                    {"citizenship", "РФ"},
                                                    {"gender", 1},
                                                    {"birthday", "2010-04-15"},
                                                    {"snils", "123-456-789 01"},
                                                    {"inn", ""},
                                                    {"userstypedocid", 1},
                                                    {"seriesdoc", "4520"},
                                                    {"numberdoc", "123456"},
                                                    {"issueddata", "2024-05-20"},
                                                    {"issued", "ГУ МВД"},
                                                    {"ovz", 0},
                                                    {"classpart", 11},
                                                    {"educationlistids", "30,31"},
                                                    {"usersmentortypeid", 1},
                                                    {"placeofwork", "Лицей"},
                                                    {"postwork", "Учитель"},
                                                    {"email", "m@demo.arm"},
                                                    {"idtheme", 901},
                                                    {"idtheme1", 901},
                                                    {"idthemelearning", 903},
                                                    {"idquestion", 9014},
                                                    {"estimate", 0},
                                                    {"bodyanswer", "Ответ"},
                                                    {"idedu", 30},
                                                    {"idperiod", 7},
                                                    {"eduid", 30},
                                                    {"levelolimpid", 3},
                                                    {"idapp", 9005},
                                                    {"periodid", 7},
                                                    {"educationid", 30},
                                                    {"educationllistid", 30},
                                                    {"evalutionsystemid", 703},
                                                    {"claim", "Претензия"},
                                                    {"newpassword", "x"},
                                                    {"password", "x"},
                                                    {"chosen", ""}};
        // Overrides by dataset, then by lower-case parameter, for cases where the common value
        // would not fit: "id" is a user for one dataset and a question or an application for
        // another. The map is rebuilt on each call since it takes rightAnswer and, below, fresh
        // row ids.
        std::map<std::string, std::map<std::string, json>> special = {
            {"QinsertUser", {{"login", "new@demo.arm"}, {"areaid", 1}, {"schoolid", 101}}},
            {"newPassword", {{"id", 1206}}},
            {"Answer", {{"id", 9011}}},
            {"Questions", {{"idthemelearning", 901}}},
            {"AnswerIns", {{"idquestion", 9011}, {"chosen", std::to_string(rightAnswer)}}},
            {"abortTest", {{"idtheme", 902}, {"idquestion", 9021}}},
            {"diplomElementary", {{"id", 35}}},
            // Mathematics' demo appeal is answered: its claims are closed.
            {"appealElIns", {{"educationid", 35}, {"evalutionsystemid", 711}}},
        };
        // Rows that earlier datasets of the run may have replaced are looked up when needed.
        if (entry.name == "classPartSet")
            special[entry.name]["id"] = scalar(
                "SELECT id FROM gor_userseducation WHERE usersID=1204 AND educationListID=30");
        // The mentor row is found by pupil and olympiad, not by a fixed id, because a dataset run
        // earlier may have deleted and inserted it again under a new id.
        if (entry.name == "mentorUpd")
            special[entry.name]["id"] =
                scalar("SELECT id FROM gor_usersmentor WHERE UsersID=1204 AND educationListID=30");
        json params = json::object();
        // The result keeps the catalog's own spelling of each name, while the lookup uses the
        // lowered one. For mentorUpd, "id" comes from the override just looked up and "surname"
        // falls through to the common "Иванов".
        for (const auto& p : entry.params) {
            const std::string key = server::lowerAscii(p.name);
            // Indexing with [] adds an empty map for a dataset that has no overrides, so its
            // parameters all come from the common values.
            const auto& overrides = special[entry.name];
            params[p.name] = overrides.count(key) ? overrides.at(key) : common.at(key);
        }
        return params;
    }
};

TEST_F(CatalogTest, EveryDatasetAnswersWithItsDeclaredFields) {
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    // Answers and the write-off are taken only in a started run.
    for (int test : {901, 902})
        ASSERT_EQ(server.open("Questions", {{"IdThemeLearning", test}}, token).status, 200);
    int checked = 0;
    // Deleting datasets run last, so that the others still find the demo rows.
    std::vector<const server::Entry*> order;
    for (const auto& [name, entry] : server.services().catalog.entries())
        if (name.rfind("delete", 0) != 0) order.push_back(&entry);
    for (const auto& [name, entry] : server.services().catalog.entries())
        if (name.rfind("delete", 0) == 0) order.push_back(&entry);
    for (const server::Entry* item : order) {
        const server::Entry& entry = *item;
        const std::string& name = entry.name;
        if (name == "insUserEdu") continue;
        const json params = sampleParams(entry);
        if (entry.access == server::Access::Internal) {
            // Not callable from outside, but its SQL must fit the schema.
            auto connection = server.services().pool.borrow();
            EXPECT_NO_THROW(server.services().catalog.call(name, params, 0, *connection, true))
                << name;
            EXPECT_EQ(server.open(name, params, token).status, 404) << name;
            continue;
        }
        const auto reply =
            entry.opens ? server.open(name, params, token) : server.execute(name, params, token);
        ASSERT_EQ(reply.status, 200) << name << ": " << reply.raw;
        // Written straight from the rows, yet exactly what the JSON library writes.
        EXPECT_EQ(reply.raw, reply.body.dump(-1, ' ', false, json::error_handler_t::replace))
            << name;
        if (!entry.opens) {
            EXPECT_TRUE(reply.body.contains("rowsAffected")) << name;
            continue;
        }
        ASSERT_EQ(reply.body["fields"].size(), entry.fields.size()) << name;
        for (std::size_t i = 0; i < entry.fields.size(); ++i) {
            EXPECT_EQ(reply.body["fields"][i]["name"], entry.fields[i].name) << name;
            EXPECT_EQ(reply.body["fields"][i]["type"], server::typeName(entry.fields[i].type));
            EXPECT_EQ(reply.body["fields"][i]["size"], entry.fields[i].size);
        }
        for (const auto& row : reply.body["rows"]) {
            EXPECT_EQ(row.size(), entry.fields.size());
        }
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

// Pins the number of rows each dataset gives for the demo data. A change to the demo rows or to a
// dataset's filter shows up here and has to be carried into the table.
TEST_F(CatalogTest, DemoPupilSeesHisData) {
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    struct Expectation {
        const char* dataset;
        json params;
        std::size_t rows;
    } expectations[] = {
        {"Qarea", json::object(), 3},
        {"QSchoolArea", {{"area_id", 1}}, 2},  // the inactive school is not offered
        {"applicationOlymp", json::object(), 7},
        {"applicationOlympUser", {{"usersID", kIvanov}}, 4},
        {"mentor", {{"usersID", kIvanov}}, 3},
        {"history", {{"userID", kIvanov}}, 7},
        {"themelearning", {{"usersID", kIvanov}, {"usersID1", kIvanov}}, 2},
        {"testViewResult", {{"usersID", kIvanov}, {"usersID1", kIvanov}}, 1},
        {"viewOrig", {{"userID", kIvanov}}, 4},
        {"viewTestWork", {{"user_ID", kIvanov}}, 2},
        {"Conclusion", {{"user_ID", kIvanov}, {"IDedu", 30}, {"IDperiod", 7}}, 4},
        {"reitingEdu", json::object(), 2},
        {"reitingView", {{"eduID", 30}, {"levelolimpID", 3}}, 5},
        {"diplom", {{"userID", kIvanov}}, 5},
        {"appealEdu", {{"userID", kIvanov}}, 4},
        {"appealAnswer", {{"userID", kIvanov}, {"educationID", 30}}, 2},
    };
    for (const auto& e : expectations) {
        const auto reply = server.open(e.dataset, e.params, token);
        // A wrong status stops the test, while a wrong row count is only recorded, so one run can
        // list several datasets whose counts differ.
        ASSERT_EQ(reply.status, 200) << e.dataset << ": " << reply.raw;
        EXPECT_EQ(reply.body["rows"].size(), e.rows) << e.dataset << ": " << reply.raw;
    }
    // applicationOlymp leaves out olympiads with "II" or "2" in the name and primary-school ones.
    const auto olympiads = server.open("applicationOlymp", json::object()).body["rows"];
    // This loop would pass on an empty list; the count of 7 in the table above is what shows that
    // there are olympiads to look at.
    for (const auto& row : olympiads) {
        const std::string name = row[1];
        EXPECT_EQ(name.find("II"), std::string::npos);
        EXPECT_EQ(name.find('2'), std::string::npos);
        EXPECT_EQ(row[2], 0);
    }
    // The conclusion field keeps its Cyrillic Es.
    const auto answer =
        server.open("appealAnswer", {{"userID", kIvanov}, {"educationID", 30}}, token);
    // The Cyrillic letter looks the same as the Latin C, so it is written as an escape to keep it
    // visible. Retyping the name with a Latin letter would fail the comparison.
    EXPECT_EQ(answer.body["fields"][2]["name"], "answer\u0421laim");
    EXPECT_EQ(answer.body["rows"][0][2],
              "Апелляция удовлетворена частично: балл за задачу 2 повышен до 9.");
    // Dates and empty results.
    const auto more = server.open("GeneralDataApp", {{"usersID", kIvanov}}, token).body;
    // A date reaches the client as text in year-month-day order, with no time part.
    EXPECT_EQ(more["rows"][0][3], "2010-04-15");
    EXPECT_TRUE(server.open("classStudy", {{"usersID", kIvanov}}, token).body["rows"].size() == 1);
}

// Takes valid requests and changes nothing but whose data they name, so a 403 can be put down to
// ownership. The first part covers parameters that hold a user id, the second covers rows that are
// named by their own id.
TEST_F(CatalogTest, PupilReachesOnlyHisOwnData) {
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    for (const auto& [name, entry] : server.services().catalog.entries()) {
        if (entry.access != server::Access::Pupil) continue;
        json params = sampleParams(entry);
        bool namesUser = false;
        for (const auto& p : entry.params) {
            const std::string key = server::lowerAscii(p.name);
            // A plain "id" counts as a user only where the entry says so. In mentorUpd, for
            // example, it is the id of a mentor row, and Petrova's user number there would test
            // something else.
            if (key == "userid" || key == "usersid" || key == "usersid1" || key == "user_id" ||
                key == "iduser" || (entry.idNamesUser && key == "id")) {
                // Every parameter that names a user is replaced, so testViewResult gets Petrova in
                // both usersID and usersID1.
                params[p.name] = kPetrova;
                namesUser = true;
            }
        }
        // Datasets without a user parameter have nothing to swap here. Three that address a row by
        // its id are tried in the table further down.
        if (!namesUser) continue;
        const auto reply =
            entry.opens ? server.open(name, params, token) : server.execute(name, params, token);
        EXPECT_EQ(reply.status, 403) << name << ": " << reply.raw;
    }
    // Rows addressed by their own id.
    const auto petrovaApplication =
        scalar("SELECT id FROM gor_userseducation WHERE usersID=1204 AND educationListID=31");
    // Hands one of Ivanov's applications to Petrova. The row then exists but belongs to somebody
    // else, so the 403 expected from classPartSet is about the owner and not about a missing row.
    server.database.run("UPDATE gor_userseducation SET usersID=1205 WHERE id=?",
                        {petrovaApplication});
    // Requests that name another pupil's row without naming the pupil, so the server has to find
    // the owner from the row itself. The last member chooses between open and execute.
    struct Foreign {
        const char* dataset;
        json params;
        bool opens;
    } foreign[] = {
        {"mentorUpd",
         {{"usersmentortypeID", 1},
          {"surname", "X"},
          {"name", "X"},
          {"patronymic", "X"},
          {"placeOfwork", ""},
          {"postWork", ""},
          {"phone", ""},
          {"email", ""},
          {"id", 601}},
         false},
        {"classPartSet", {{"classPart", 11}, {"id", petrovaApplication}}, false},
        {"diplomOne", {{"idApp", 9101}}, true},
    };
    for (const auto& f : foreign) {
        const auto reply = f.opens ? server.open(f.dataset, f.params, token)
                                   : server.execute(f.dataset, f.params, token);
        EXPECT_EQ(reply.status, 403) << f.dataset << ": " << reply.raw;
    }
    // The refused mentorUpd carried the surname "X". The stored name being unchanged shows that
    // the refusal came before the write, which the status alone would not tell.
    EXPECT_EQ(server.database.run("SELECT surname FROM gor_usersmentor WHERE id=601").rows[0][0],
              db::Value(std::string("Белов")));
    // Without a session no pupil dataset runs; public ones do.
    EXPECT_EQ(server.open("GeneralData", {{"id", kIvanov}}).status, 403);
    for (const auto& [name, entry] : server.services().catalog.entries()) {
        // Public datasets that write are left out, so this loop covers reading without a session.
        if (entry.access == server::Access::Public && entry.opens && name != "insUserEdu") {
            EXPECT_EQ(server.open(name, sampleParams(entry)).status, 200) << name;
        }
    }
}

// Looks for passwords in two ways, by field name and by content, over the datasets that open and
// can be called from outside. Executing datasets return no fields and are skipped.
TEST_F(CatalogTest, NoReplyCarriesAPassword) {
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    for (const auto& [name, entry] : server.services().catalog.entries()) {
        if (entry.access == server::Access::Internal || !entry.opens || name == "insUserEdu")
            continue;
        const auto reply = server.open(name, sampleParams(entry), token);
        // A reply without "fields", such as an error, yields an empty array here, so the loop is
        // skipped and the raw text is still searched.
        for (const auto& field : reply.body.value("fields", json::array()))
            EXPECT_NE(server::lowerAscii(field["name"]), "password") << name;
        // This is the start of a bcrypt hash. Searching the raw reply finds one even under a
        // column with a harmless name.
        EXPECT_EQ(reply.raw.find("$2a$"), std::string::npos) << name;
    }
    // The right answers stay on the server.
    const auto answers = server.open("Answer", {{"id", 9012}}, token).body["rows"];
    // Fatal and exact, because with no rows the loop below would pass without checking anything.
    ASSERT_EQ(answers.size(), 5u);
    // The column is zero in every row, so the reply does not tell the pupil which answer is right.
    for (const auto& row : answers) EXPECT_EQ(row[1], 0);
}

TEST_F(CatalogTest, TextTravelsUnchanged) {
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    // Names hold no Latin letters (the input rules), but any other sign goes through as it is.
    const std::string tricky[] = {
        "О'Брайен",      "обратная\\черта", "'; УДАЛИТЬ ТАБЛИЦУ; --", "\"кавычки\" `штрихи`",
        "Ёлкина-Щукина", ":ид :польз ?"};
    for (const auto& text : tricky) {
        const auto write = server.execute("GeneralDataUpd",
                                          {{"surname", text},
                                           {"name", "Иван"},
                                           {"patronymic", text},
                                           {"phone", "(+7)9001234567"},
                                           {"areaID", 2},
                                           {"schoolID", 201},
                                           {"id", kIvanov}},
                                          token);
        ASSERT_EQ(write.status, 200) << write.raw;
        const auto read = server.open("GeneralData", {{"id", kIvanov}}, token);
        EXPECT_EQ(read.body["rows"][0][2], text);
        EXPECT_EQ(read.body["rows"][0][4], text);
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_users"), 10);
    // A text longer than the declared size is refused, nothing is changed.
    const auto tooLong = server.execute("GeneralDataUpd",
                                        {{"surname", std::string(65, 'x')},
                                         {"name", "Иван"},
                                         {"patronymic", ""},
                                         {"phone", ""},
                                         {"areaID", 2},
                                         {"schoolID", 201},
                                         {"id", kIvanov}},
                                        token);
    EXPECT_EQ(tooLong.status, 400);
    // Names of parameters are matched without regard to letter case.
    EXPECT_EQ(server.open("GeneralData", {{"ID", kIvanov}}, token).status, 200);
}

TEST_F(CatalogTest, ClientSqlIsNeverRun) {
    // Sent with post() because open() takes a dataset, parameters and a token, and has no place
    // for an extra "sql" field.
    const auto reply = server.post(
        "open",
        {{"dataset", "insUserEdu"}, {"params", json::object()}, {"sql", "DELETE FROM gor_users"}});
    EXPECT_EQ(reply.status, 400);
    // The refusal is checked by its effect too: had the statement run, the count would be 0.
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_users"), 10);
}

TEST_F(CatalogTest, ClaimsOnlyForTheRegionalStageAndTheyRecordTheAppeal) {
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    const auto claim = claimAs(token);
    struct Case {
        const char* what;
        test::Reply reply;
        int status;
        const char* error;
    } cases[] = {
        {"no regional stage", claim(31, 701, "x"), 409,
         "Апелляция возможна только по олимпиаде, в региональном этапе которой Вы участвовали"},
        {"a task of another olympiad", claim(35, 701, "x"), 409,
         "Задание не относится к выбранной олимпиаде"},
        {"the first claim", claim(35, 711, "Прошу пересмотреть"), 200, nullptr},
        {"the same task again", claim(35, 711, "Прошу пересмотреть задание 1"), 200, nullptr},
        {"another task", claim(35, 712, ""), 200, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reply.status, c.status) << c.what << ": " << c.reply.raw;
        if (c.error) {
            EXPECT_EQ(c.reply.body["error"], c.error) << c.what;
        }
    }
    // One claim per task, the later text; one electronic appeal (no file) for the olympiad.
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_appealclaim WHERE educationID=35"), 2);
    EXPECT_EQ(server.database.run("SELECT claim FROM gor_appealclaim WHERE evalutionsystemID=711")
                  .rows.at(0)
                  .at(0),
              db::Value{std::string("Прошу пересмотреть задание 1")});
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_appeal WHERE educationID=35 AND fileName=''"), 1);
    // An appeal lodged with a file takes no claims.
    server.database.run("UPDATE gor_appeal SET fileName='1204_7_30.docx' WHERE educationID=30");
    const auto refused = claim(30, 701, "x");
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.body["error"], "Вы уже подавали апелляцию по этой олимпиаде");
    // The old two-step datasets are gone: a record without a file cannot be made.
    EXPECT_EQ(server
                  .execute("appealFileIns",
                           {{"usersID", kIvanov}, {"periodID", 7}, {"educationID", 35}}, token)
                  .status,
              404);
}

TEST_F(CatalogTest, ClaimsOfAnotherYearAreKeptApartAndAnAnsweredAppealTakesNoClaims) {
    // Last year the pupil appealed the Maxwell olympiad's task 711 and had the commission's answer.
    server.database.run(
        "INSERT INTO gor_appealclaim (usersID, educationID, evalutionsystemID, periodID, claim, "
        "answerClaim) VALUES (1204, 35, 711, 6, 'Прошлогодняя претензия', 'Прошлогодний ответ')");
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    const auto claim = claimAs(token);
    // Last year's answer does not close this year's appeal.
    ASSERT_EQ(claim(35, 711, "Новая претензия").status, 200);
    EXPECT_EQ(
        server.database.run("SELECT claim, answerClaim FROM gor_appealclaim WHERE periodID=6").rows,
        (std::vector<std::vector<db::Value>>{
            {std::string("Прошлогодняя претензия"), std::string("Прошлогодний ответ")}}));
    const auto stored =
        server.open("appealElClaimGet",
                    {{"usersID", kIvanov}, {"educationID", 35}, {"evalutionsystemID", 711}}, token);
    EXPECT_EQ(stored.body["rows"], json::parse(R"([["Новая претензия"]])")) << stored.raw;

    // This year's demo appeal in mathematics is answered: no claim is replaced or added beside
    // the commission's conclusion.
    const auto before =
        server.open("appealAnswer", {{"userID", kIvanov}, {"educationID", 30}}, token);
    ASSERT_EQ(before.body["rows"].size(), 2u) << before.raw;
    for (const std::int64_t task : {701, 702, 703}) {
        const auto refused = claim(30, task, "Ещё одна претензия");
        EXPECT_EQ(refused.status, 409) << task;
        EXPECT_EQ(refused.body["error"],
                  "Апелляция уже рассмотрена комиссией: претензии не принимаются");
    }
    EXPECT_EQ(server.open("appealAnswer", {{"userID", kIvanov}, {"educationID", 30}}, token).body,
              before.body);
}

// Each case starts from a valid set of parameters and spoils one value, so the refusal and its
// wording belong to that value. 2026-13-45 has no such month, 2025-02-29 has the right form but
// 2025 is not a leap year, and 99999999999 is above the 32-bit limit of 2147483647.
TEST_F(CatalogTest, ValuesTheDatabaseCannotStoreAreClearRefusals) {
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    struct Case {
        const char* dataset;
        const char* param;
        json value;
        const char* error;
    } cases[] = {
        {"GeneralDataAppUpd", "birthday", "2026-13-45",
         "Значение параметра birthday не является датой"},
        {"GeneralDataAppUpd", "issuedData", "2025-02-29",
         "Значение параметра issuedData не является датой"},
        {"classStudyUpd", "classStudy", 99999999999LL,
         "Значение параметра classStudy вне допустимого диапазона"},
        // Only listed entries, refused as the window words it: gender 0-1, class 1-11,
        // disability 0-1.
        {"GeneralDataAppUpd", "gender", 2, "Не выбрана гендерная принадлежность (пол)"},
        {"GeneralDataAppUpd", "classStudy", 0,
         "Значение класса обучения выходит за допустимые пределы"},
        {"GeneralDataAppUpd", "ovz", -1, "Не указано наличие ОВЗ"},
        {"classStudySet", "classStudy", 12,
         "Значение класса обучения выходит за допустимые пределы"},
        {"classStudyUpd", "classStudy", 0,
         "Значение класса обучения выходит за допустимые пределы"},
    };
    for (const auto& c : cases) {
        // The result of find() is dereferenced at once, so the dataset names in the table must
        // exist in the catalog.
        const server::Entry& entry = *server.services().catalog.find(c.dataset);
        json params = sampleParams(entry);
        // The name must be spelled exactly as in the catalog. Another letter case would add a
        // second key and leave the valid sample value in place.
        params[c.param] = c.value;
        const auto reply = server.execute(c.dataset, params, token);
        EXPECT_EQ(reply.status, 400) << c.dataset << ": " << reply.raw;
        EXPECT_EQ(reply.body["error"], c.error) << c.dataset;
    }
    // Nothing was half-written: the applications are still the demo's.
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_userseducation WHERE usersID=1204 AND "
                     "educationListID=99999"),
              0);
    // The zero date of a missing value still goes through.
    json params = sampleParams(*server.services().catalog.find("GeneralDataAppUpd"));
    // This is not a calendar date either, but it stands for "no value", so the date check has to
    // let it pass.
    params["issuedData"] = "0000-00-00";
    EXPECT_EQ(server.execute("GeneralDataAppUpd", params, token).status, 200);
}

TEST_F(CatalogTest, ConcurrentApplicationSavesAllSucceed) {
    const std::vector<int> pupils = {1001, 1002, 1003, 1004, 1005, 1204, 1205};
    std::vector<std::string> tokens;
    {
        auto connection = server.services().pool.borrow();
        for (int pupil : pupils)
            tokens.push_back(server.services().sessions.create(*connection, pupil));
    }
    std::atomic<int> failed{0};
    std::string firstFailure;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < pupils.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 15; ++round) {
                const auto reply =
                    server.execute("applicationSave",
                                   {{"usersID", pupils[i]},
                                    {"educationListIDs", round % 2 ? "30,31,35" : "35,30"}},
                                   tokens[i]);
                if (reply.status != 200) {
                    std::lock_guard lock(mutex);
                    if (failed++ == 0) firstFailure = reply.raw;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed, 0) << firstFailure;
}

}  // namespace
}  // namespace arm
