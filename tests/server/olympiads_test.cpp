// Applications, mentors and the class of participation on the server: what a save keeps, what
// it refuses, and the rules of the mentor and class writes.
#include <gtest/gtest.h>

#include <future>

#include "test_server.h"

namespace arm {
namespace {

using nlohmann::json;

class Olympiads : public ::testing::Test {
  protected:
    test::TestServer server;
    // Has to stay below server: members are initialised in the order of declaration, and this one
    // logs in through it.
    std::string token = server.login("ivanov@demo.arm", "Ivanov2026");

    // ids is the complete comma-separated list the pupil wants, not a change to it: what is stored
    // but absent from it gets deleted.
    test::Reply save(const std::string& ids) {
        return server.execute("applicationSave", {{"usersID", 1204}, {"educationListIDs", ids}},
                              token);
    }
    // Reads only the first column of the first row. A value that is not text, such as an aggregate
    // over no rows, comes back as "NULL"; a query without rows makes at(0) throw.
    std::string rows(const std::string& sql) {
        const auto value = server.database.run(sql).rows.at(0).at(0);
        return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "NULL";
    }
};

TEST_F(Olympiads, ASaveKeepsWhatStaysTickedAndDeletesOnlyWhatWasUnticked) {
    // The id of the application for olympiad 30, which the save below must keep. std::get throws
    // if the column is not an integer.
    const auto mathematics = std::get<std::int64_t>(
        server.database
            .run("SELECT id FROM gor_userseducation WHERE usersID=1204 AND educationListID=30")
            .rows.at(0)
            .at(0));
    // Class 11 differs from the pupil's class of study, 10. If the save deleted and inserted the
    // row again, it would come back as 30:10 and the comparison below would show it.
    ASSERT_EQ(
        server.execute("classPartSet", {{"classPart", 11}, {"id", mathematics}}, token).status,
        200);
    // One more tick (33); 31 is unticked.
    ASSERT_EQ(save("30,33,35").status, 200);
    // One string per table checks the rows, their values and the absence of 31 in a single
    // comparison.
    EXPECT_EQ(rows("SELECT group_concat(concat(educationListID, ':', classPart) ORDER BY "
                   "educationListID) FROM gor_userseducation WHERE usersID=1204 AND periodsID=7"),
              "30:11,33:10,35:10")
        << "kept rows keep their class; the new one takes the class of study";
    EXPECT_EQ(rows("SELECT group_concat(concat(educationListID, ':', surname) ORDER BY "
                   "educationListID) FROM gor_usersmentor WHERE UsersID=1204 AND periodsID=7"),
              "30:Лебедева,33:,35:Орлов")
        << "the mentors typed before stay; the new olympiad gets an empty row";
}

// An application that lost its mentor row (to the withdrawn one-by-one deletes) gets an empty one
// at the next save; the mentors typed before stay.
TEST_F(Olympiads, ASaveGivesEveryApplicationItsMentorRow) {
    server.database.run("DELETE FROM gor_usersmentor WHERE id=502");  // olympiad 31's
    // The ticks are the ones already stored, so the missing mentor row has to be restored even
    // though no application is added.
    ASSERT_EQ(save("30,31,35").status, 200);
    EXPECT_EQ(rows("SELECT group_concat(concat(educationListID, ':', surname) ORDER BY "
                   "educationListID) FROM gor_usersmentor WHERE UsersID=1204 AND periodsID=7"),
              "30:Лебедева,31:,35:Орлов");
}

// Two saves of one pupil at once (a double click, two windows, a retry after a timeout): the
// stored applications are exactly one of the lists sent, each with its mentor row.
TEST_F(Olympiads, TwoSavesAtOnceLeaveOneOfTheListsWhole) {
    // IFNULL turns an emptied table into an empty string, which then fails the comparison as a
    // list that nobody sent.
    const auto stored = [&](const char* table, const char* user) {
        return rows(std::string("SELECT IFNULL(group_concat(educationListID ORDER BY "
                                "educationListID), '') FROM ") +
                    table + " WHERE " + user + "=1204 AND periodsID=7");
    };
    // How the two saves interleave is up to chance, so one round would prove little.
    for (int round = 0; round < 40; ++round) {
        // Starts each round from a list unlike both others, so that both saves must delete and
        // insert. From 30,33 the first drops 33 and adds 31 and 35. A mixture such as 30,31,34,35
        // equals neither list and is caught.
        ASSERT_EQ(save("30,33").status, 200);
        // The async policy forces a thread for each save. A deferred call would run only inside
        // get(), one save after the other.
        auto first = std::async(std::launch::async, [&] { return save("30,31,35").status; });
        auto second = std::async(std::launch::async, [&] { return save("31,34").status; });
        ASSERT_EQ(first.get(), 200) << round;
        ASSERT_EQ(second.get(), 200) << round;
        const std::string applications = stored("gor_userseducation", "usersID");
        EXPECT_TRUE(applications == "30,31,35" || applications == "31,34")
            << "round " << round << ": " << applications;
        EXPECT_EQ(stored("gor_usersmentor", "UsersID"), applications) << "round " << round;
    }
}

// A save that cannot take the pupil's row, held by another save through every retry:
// a conflict the pupil may simply repeat (503 with Retry-After), not a server fault; nothing
// is stored.
TEST(Conflicts, AConflictThatOutlastsTheRetriesAsksToRepeat) {
    test::TestServer server([](server::Settings& s) { s.dbPoolSize = 1; });
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    const auto applications = [&] {
        return server.database
            .run(
                "SELECT group_concat(educationListID ORDER BY educationListID) FROM "
                "gor_userseducation WHERE usersID=1204")
            .rows.at(0)
            .at(0);
    };
    const auto before = applications();
    server.services().pool.borrow()->run("SET SESSION innodb_lock_wait_timeout = 0");
    db::Connection holder(server.database.config());
    holder.begin();
    holder.run("INSERT INTO gor_applicationsaves (usersID, saves) VALUES (1204, 1)");
    const auto reply =
        server.execute("applicationSave", {{"usersID", 1204}, {"educationListIDs", "33"}}, token);
    holder.rollback();
    EXPECT_EQ(reply.status, 503) << reply.raw;
    EXPECT_EQ(reply.body["error"], "Конфликт одновременных изменений, повторите попытку");
    EXPECT_EQ(reply.headers.count("Retry-After"), 1u);
    EXPECT_EQ(applications(), before);
}

TEST_F(Olympiads, RefusedSavesWriteNothing) {
    const std::string before = rows(
        "SELECT group_concat(educationListID ORDER BY educationListID) FROM gor_userseducation "
        "WHERE usersID=1204 AND periodsID=7");
    struct Case {
        const char* what;
        std::string ids;
        int status;
        const char* error;
    } cases[] = {
        {"nothing ticked", "", 400, "Нет выбранных мероприятий для сохранения."},
        {"a second round", "30,40", 409, "Заявка возможна только на олимпиады из списка"},
        {"primary school", "42", 409, "Заявка возможна только на олимпиады из списка"},
        {"inactive", "38", 409, "Заявка возможна только на олимпиады из списка"},
        {"made up", "30,99999", 409, "Заявка возможна только на олимпиады из списка"},
    };
    for (const auto& c : cases) {
        const auto reply = save(c.ids);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.raw;
        EXPECT_EQ(reply.body["error"], c.error) << c.what;
    }
    server.database.run("UPDATE gor_periods SET dateEnd = NOW() - INTERVAL 1 DAY WHERE active=1");
    const auto closed = save("30");
    EXPECT_EQ(closed.status, 409);
    EXPECT_EQ(closed.body["error"],
              "Простите, но прием заявлений в текущем учебном году завершен.");
    EXPECT_EQ(rows("SELECT group_concat(educationListID ORDER BY educationListID) FROM "
                   "gor_userseducation WHERE usersID=1204 AND periodsID=7"),
              before);
}

TEST_F(Olympiads, ClassOfParticipationAndMentorRules) {
    const auto application = std::get<std::int64_t>(
        server.database
            .run("SELECT id FROM gor_userseducation WHERE usersID=1204 AND educationListID=31")
            .rows.at(0)
            .at(0));
    const auto setClass = [&](int value) {
        return server.execute("classPartSet", {{"classPart", value}, {"id", application}}, token);
    };
    EXPECT_EQ(setClass(9).body["error"], "Класс участия не может быть меньше класса обучения");
    EXPECT_EQ(setClass(12).status, 400);
    EXPECT_EQ(setClass(0).status, 400);
    EXPECT_EQ(setClass(11).status, 200);

    json mentor = {{"id", 502},
                   {"usersmentortypeID", 3},
                   {"surname", "  смирнова-орлова "},
                   {"name", "ольга"},
                   {"patronymic", "ИВАНОВНА"},
                   {"placeOfwork", " Лицей № 2 "},
                   {"postWork", " Учитель "},
                   {"phone", " (+7)9000000000 "},
                   {"email", " s@demo.arm "}};
    ASSERT_EQ(server.execute("mentorUpd", mentor, token).status, 200);
    EXPECT_EQ(rows("SELECT concat_ws('|', usersmentortypeID, surname, name, patronymic, "
                   "placeOfwork, postWork, phone, email) FROM gor_usersmentor WHERE id=502"),
              "3|Смирнова-Орлова|Ольга|ИВАНОВНА|Лицей № 2|Учитель|(+7)9000000000|s@demo.arm");
    mentor["usersmentortypeID"] = 99;
    EXPECT_EQ(server.execute("mentorUpd", mentor, token).status, 400);
    mentor["usersmentortypeID"] = 1;
    mentor["surname"] = std::string(33, 'x');
    EXPECT_EQ(server.execute("mentorUpd", mentor, token).status, 400) << "longer than 32";
}

}  // namespace
}  // namespace arm
