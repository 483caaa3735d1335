// Statements that fail on a connection: each is answered with the database's own code, nothing
// is kept of it, and the connection goes on serving, the failed statement prepared afresh.
// This program runs with freed memory poisoned and no per-thread cache of freed blocks (see
// CMakeLists.txt): a statement touched after it was closed brings it down at once, instead of
// corrupting the heap of a busy server now and then.
#include <gtest/gtest.h>

#include <functional>

#include "test_database.h"

namespace arm {
namespace {

class Statements : public ::testing::Test {
  protected:
    test::TestDatabase database;
    db::Connection connection{database.config()};

    void SetUp() override {
        connection.run("CREATE TABLE probe (id INT PRIMARY KEY, name VARCHAR(4) NOT NULL)");
        connection.run("INSERT INTO probe VALUES (1, 'a'), (2, 'b')");
    }
    // The rows of the probe table as "id:name,...", read on the connection under test.
    std::string rows() {
        std::string out;
        for (const auto& row : connection.run("SELECT id, name FROM probe ORDER BY id").rows)
            out += (out.empty() ? "" : ",") + std::to_string(std::get<std::int64_t>(row.at(0))) +
                   ":" + std::get<std::string>(row.at(1));
        return out;
    }
};

// The code of the database error `work` ends with; 0 when it ends well.
unsigned codeOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const db::Error& e) {
        return e.code();
    }
    return 0;
}

TEST_F(Statements, AFailedStatementLeavesTheConnectionServing) {
    struct Case {
        const char* what;
        const char* sql;
        std::vector<db::Value> params;
        unsigned code;
    } cases[] = {
        {"a duplicate key", "INSERT INTO probe VALUES (?, ?)", {std::int64_t{1}, "x"}, 1062},
        {"a text too long", "INSERT INTO probe VALUES (?, ?)", {std::int64_t{3}, "abcdef"}, 1406},
        {"no value where one is required",
         "INSERT INTO probe VALUES (?, ?)",
         {std::int64_t{3}, std::monostate{}},
         1048},
        {"rows that fail as they are read", "SELECT (SELECT id FROM probe) FROM probe", {}, 1242},
    };
    for (const auto& c : cases)
        for (int time = 1; time <= 3; ++time) {  // the later times on a statement prepared afresh
            EXPECT_EQ(codeOf([&] { connection.run(c.sql, c.params); }), c.code)
                << c.what << ", time " << time;
            EXPECT_EQ(rows(), "1:a,2:b") << c.what << ", time " << time;
            EXPECT_EQ(connection.run("INSERT INTO probe VALUES (9, 'ok')").rowsAffected, 1u)
                << c.what << ", time " << time;
            EXPECT_EQ(connection.run("DELETE FROM probe WHERE id=9").rowsAffected, 1u);
        }
    EXPECT_TRUE(connection.usable());
}

// A row held by another transaction through every attempt: the transient kind of failure, run
// again (by the connection alone, and as a whole transaction) until the attempts run out.
TEST_F(Statements, ALockHeldThroughEveryAttemptFailsCleanly) {
    connection.run("SET SESSION innodb_lock_wait_timeout = 0");
    db::Connection holder(database.config());
    holder.begin();
    holder.run("UPDATE probe SET name='h' WHERE id=1");
    EXPECT_EQ(codeOf([&] { connection.run("UPDATE probe SET name='c' WHERE id=1"); }), 1205u);
    EXPECT_EQ(codeOf([&] {
                  db::inTransaction(connection, [&] {
                      connection.run("UPDATE probe SET name='c' WHERE id=2");
                      connection.run("UPDATE probe SET name='c' WHERE id=1");
                  });
              }),
              1205u);
    EXPECT_EQ(rows(), "1:a,2:b") << "the transaction was undone whole";
    holder.rollback();
    EXPECT_EQ(codeOf([&] { connection.run("UPDATE probe SET name='c' WHERE id=1"); }), 0u);
    EXPECT_EQ(rows(), "1:c,2:b");
}

}  // namespace
}  // namespace arm
