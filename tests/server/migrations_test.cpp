// The schema comes from numbered migrations: arm-server --init-db builds it in an empty
// database, --migrate upgrades an installed one without losing its data, and the server serves
// only a database that has had every migration.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "migrations.h"
#include "scratch_database.h"
#include "test_database.h"

namespace arm {
namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string kFirstSchema = "db/migrations/0001_first_schema.sql";

TEST(Migrations, AllOnAnEmptyDatabaseEqualTheFirstSchemaWithItsDataUpgraded) {
    // A: a new installation, then the demo data.
    test::ScratchDatabase fresh("fresh");
    const auto built = fresh.armServer("--init-db");
    ASSERT_EQ(built.first, 0) << built.second;
    fresh->runScript(readFile(test::sourcePath("db/demo.sql")));

    // B: an installation made from the first schema before migrations were recorded, in use.
    test::ScratchDatabase installed("installed");
    installed->runScript(readFile(test::sourcePath(kFirstSchema)));
    installed->runScript(readFile(test::sourcePath("db/demo.sql")));
    const auto countsBefore = installed.rowCounts();
    const auto upgraded = installed.armServer("--migrate");
    ASSERT_EQ(upgraded.first, 0) << upgraded.second;
    EXPECT_NE(upgraded.second.find("counted as 0001_first_schema"), std::string::npos)
        << upgraded.second;

    EXPECT_EQ(installed.definitions(), fresh.definitions());
    auto countsAfter = installed.rowCounts();
    EXPECT_EQ(countsAfter, fresh.rowCounts());
    for (const auto& [table, rows] : countsBefore)
        EXPECT_EQ(countsAfter[table], rows) << table << ": the rows it held stay";
    const std::string claims =
        "SELECT usersID, periodID, educationID, evalutionsystemID, claim, answerClaim "
        "FROM gor_appealclaim ORDER BY id";
    EXPECT_EQ(installed->run(claims).rows, fresh->run(claims).rows);
    const std::string recorded = "SELECT number, name FROM arm_migrations ORDER BY number";
    EXPECT_EQ(installed->run(recorded).rows, fresh->run(recorded).rows);
    EXPECT_EQ(installed->run(recorded).rows.size(),
              server::listMigrations(test::sourcePath("db/migrations")).size());

    // Upgrading again changes nothing; the server now serves it (it stops at once here, on an
    // address that is not this machine's).
    const auto again = installed.armServer("--migrate");
    EXPECT_EQ(again.first, 0) << again.second;
    EXPECT_EQ(again.second.find("applying"), std::string::npos) << again.second;
    EXPECT_EQ(installed.definitions(), fresh.definitions());
    const auto serve = installed.armServer("");
    EXPECT_NE(serve.second.find("data_port"), std::string::npos) << serve.second;
}

// Logins came to ignore letter case after accounts were made: accounts told apart by letter case
// alone are kept, marked and named in the upgrade's output; every other account gets its key.
TEST(Migrations, AccountsToldApartByLetterCaseAloneAreKeptAndNamed) {
    test::ScratchDatabase installed("twins");
    installed->runScript(readFile(test::sourcePath(kFirstSchema)));
    installed->runScript(readFile(test::sourcePath("db/demo.sql")));
    installed->run(
        "INSERT INTO gor_users (id, roleID, surname, name, patronymic, email, password) VALUES "
        "(9001, 4, 'Петрова', 'Анна', 'Ивановна', 'PETROVA@demo.arm', 'x')");
    const auto upgraded = installed.armServer("--migrate");
    ASSERT_EQ(upgraded.first, 0) << upgraded.second;
    for (const char* named : {"1205 petrova@demo.arm (role 4)", "9001 PETROVA@demo.arm (role 4)"})
        EXPECT_NE(upgraded.second.find(named), std::string::npos) << upgraded.second;
    EXPECT_EQ(installed->run("SELECT id FROM gor_users WHERE loginKey IS NULL ORDER BY id").rows,
              (std::vector<std::vector<db::Value>>{{std::int64_t{1205}}, {std::int64_t{9001}}}));
    EXPECT_EQ(installed->run("SELECT loginKey FROM gor_users WHERE id=1204").rows.at(0).at(0),
              db::Value(std::string("ivanov@demo.arm")));
}

TEST(Migrations, ProcessesUpgradingAtOnceApplyEachMigrationOnce) {
    test::ScratchDatabase installed("together");
    installed->runScript(readFile(test::sourcePath(kFirstSchema)));
    auto first = std::async(std::launch::async, [&] { return installed.armServer("--migrate"); });
    auto second = std::async(std::launch::async, [&] { return installed.armServer("--migrate"); });
    for (auto* run : {&first, &second}) {
        const auto [code, output] = run->get();
        EXPECT_EQ(code, 0) << output;
    }
    const auto recorded = installed->run("SELECT number FROM arm_migrations ORDER BY number").rows;
    ASSERT_EQ(recorded.size(), server::listMigrations(test::sourcePath("db/migrations")).size());
    for (std::size_t i = 0; i < recorded.size(); ++i)
        EXPECT_EQ(recorded[i][0], db::Value{static_cast<std::int64_t>(i + 1)});
}

// An upgrade started while --init-db is still building the schema waits for it, as a second
// upgrade would, and finds nothing left to do. The build is held at its start (the schema lock
// taken, the record table made, no schema yet) until the upgrade waits.
TEST(Migrations, AnUpgradeDuringTheBuildWaitsForIt) {
    test::ScratchDatabase building("building");
    const std::string lock = "LEFT(CONCAT('arm-server schema ', DATABASE()), 64)";
    building->run("SELECT GET_LOCK(" + lock + ", 10)");
    building->run(
        "CREATE TABLE arm_migrations (number INT NOT NULL PRIMARY KEY, name "
        "VARCHAR(200) NOT NULL, appliedAt TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP)");
    auto upgrade = std::async(std::launch::async, [&] { return building.armServer("--migrate"); });
    const auto waitsForTheLock = [&] {
        return building
                   ->run(
                       "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB=DATABASE() "
                       "AND STATE='User lock'")
                   .rows.at(0)
                   .at(0) != db::Value{std::int64_t{0}};
    };
    while (upgrade.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready &&
           !waitsForTheLock()) {
    }
    building->run("DROP TABLE arm_migrations");
    std::ostringstream report;
    const auto migrations = server::listMigrations(test::sourcePath("db/migrations"));
    server::initDatabase(*building, migrations, report);
    building->run("SELECT RELEASE_LOCK(" + lock + ")");
    const auto [code, output] = upgrade.get();
    EXPECT_EQ(code, 0) << output;
    EXPECT_EQ(output.find("applying"), std::string::npos) << output;
    EXPECT_EQ(building->run("SELECT COUNT(*) FROM arm_migrations").rows.at(0).at(0),
              db::Value{static_cast<std::int64_t>(migrations.size())});
}

// A migration is run again from its start when its first run was cut short (the statements
// MariaDB cannot roll back, the schema's, are written to be harmless the second time): each file
// run again on the full schema with its data changes nothing.
TEST(Migrations, EveryMigrationRunAgainChangesNothing) {
    test::ScratchDatabase built("again");
    ASSERT_EQ(built.armServer("--init-db").first, 0);
    built->runScript(readFile(test::sourcePath("db/demo.sql")));
    const auto definitions = built.definitions();
    const auto counts = built.rowCounts();
    const auto users = built->run("SELECT * FROM gor_users ORDER BY id").rows;
    for (const auto& migration : server::listMigrations(test::sourcePath("db/migrations"))) {
        SCOPED_TRACE(migration.name);
        EXPECT_NO_THROW(built->runScript(readFile(migration.file.string())));
        EXPECT_EQ(built.definitions(), definitions);
        EXPECT_EQ(built.rowCounts(), counts);
    }
    EXPECT_EQ(built->run("SELECT * FROM gor_users ORDER BY id").rows, users);
}

// A --migrate killed in the middle of a migration leaves its claim behind. The claim is a lease
// its process renewed while it worked: the next start finds it unrenewed soon after the kill,
// says so, and applies the migration again from its start, instead of waiting for a record
// that never comes. (A claim still renewed is waited for: the kill comes after a renewal.)
TEST(Migrations, AMigrationOfAKilledProcessIsFinishedByTheNextStart) {
    test::ScratchDatabase installed("killed");
    ASSERT_EQ(installed.armServer("--init-db").first, 0);
    const fs::path folder =
        fs::temp_directory_path() / ("arm-migrations-killed-" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const auto& migration : server::listMigrations(test::sourcePath("db/migrations")))
        fs::copy_file(migration.file, folder / migration.file.filename(),
                      fs::copy_options::overwrite_existing);
    const int slow = static_cast<int>(server::listMigrations(folder).size()) + 1;
    char slowName[32];
    std::snprintf(slowName, sizeof slowName, "%04d_slow", slow);
    std::ofstream(folder / (std::string(slowName) + ".sql"))
        << "CREATE TABLE IF NOT EXISTS slow_first (id INT PRIMARY KEY);\n"
           "DO SLEEP(8);\n"
           "CREATE TABLE IF NOT EXISTS slow_second (id INT PRIMARY KEY);\n";
    const auto hasTable = [&](const char* table) {
        const auto tables = installed.tables();
        return std::find(tables.begin(), tables.end(), table) != tables.end();
    };

    // A lease of 6 s (renewed every second) instead of 30: the next start waits it out.
    const std::string migrate = "ARM_MIGRATION_LEASE_SECONDS=6 " +
                                installed.command("--migrate >/dev/null 2>&1", folder.string());
    const pid_t killed = fork();
    if (killed == 0) {
        execl("/bin/sh", "sh", "-c", migrate.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(killed, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Killed once it is in the middle and has renewed its claim at least once (every second).
    const auto renewed = [&] {
        return installed
                   ->run(
                       "SELECT COUNT(*) FROM arm_migration_claims WHERE number=? AND "
                       "renewedAt > claimedAt",
                       {std::int64_t{slow}})
                   .rows.at(0)
                   .at(0) == db::Value{std::int64_t{1}};
    };
    while (!(hasTable("slow_first") && renewed()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    ASSERT_TRUE(hasTable("slow_first"));
    ASSERT_TRUE(renewed()) << "the claim was not renewed while the migration ran";
    const auto killedAt = std::chrono::steady_clock::now();
    EXPECT_EQ(
        installed->run("SELECT COUNT(*) FROM arm_migrations WHERE number=?", {std::int64_t{slow}})
            .rows.at(0)
            .at(0),
        db::Value{std::int64_t{0}});

    const auto [code, output] = test::runCommand("ARM_MIGRATION_LEASE_SECONDS=6 " +
                                                 installed.command("--migrate", folder.string()));
    const auto took = std::chrono::steady_clock::now() - killedAt;
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find(std::string(slowName) + " was begun at "), std::string::npos) << output;
    EXPECT_NE(output.find("that process is gone"), std::string::npos) << output;
    EXPECT_TRUE(hasTable("slow_second"));
    // Within the lease and two runs of the migration, far from the old 10 minutes' wait.
    EXPECT_LT(took, std::chrono::seconds(30));
    const auto ended = installed->run(
        "SELECT name, startedAt IS NOT NULL AND startedAt <= appliedAt FROM arm_migrations "
        "WHERE number=?",
        {std::int64_t{slow}});
    ASSERT_EQ(ended.rows.size(), 1u);
    EXPECT_EQ(ended.rows[0][0], db::Value{std::string(slowName)});
    EXPECT_EQ(ended.rows[0][1], db::Value{std::int64_t{1}});
    fs::remove_all(folder);
}

TEST(Migrations, DatabasesInTheWrongStateAreRefusedAndLeftAlone) {
    test::ScratchDatabase empty("empty");
    test::ScratchDatabase inUse("in_use");
    ASSERT_EQ(inUse.armServer("--init-db").first, 0);
    inUse->runScript(readFile(test::sourcePath("db/demo.sql")));
    test::ScratchDatabase firstSchema("first");
    firstSchema->runScript(readFile(test::sourcePath(kFirstSchema)));
    test::ScratchDatabase foreign("foreign");
    foreign->run("CREATE TABLE accounts (id INT PRIMARY KEY)");
    test::ScratchDatabase ahead("ahead");
    ASSERT_EQ(ahead.armServer("--init-db").first, 0);
    ahead->run("INSERT INTO arm_migrations (number, name) VALUES (99, '0099_later')");

    struct Case {
        test::ScratchDatabase& database;
        const char* arguments;
        const char* says;
    } cases[] = {
        {inUse, "--init-db", "already holds"},
        {firstSchema, "--init-db", "already holds"},
        {empty, "--migrate", "the database is empty: build its schema with arm-server --init-db"},
        {empty, "", "the database is empty"},
        {foreign, "--migrate", "not this system's"},
        {foreign, "--init-db", "already holds 1 tables"},
        {firstSchema, "", "run arm-server --migrate"},
        {ahead, "--migrate", "at migration 99, newer than this program's"},
        {ahead, "", "at migration 99, newer than this program's"},
    };
    for (const auto& c : cases) {
        const auto definitions = c.database.definitions();
        const auto counts = c.database.rowCounts();
        const auto [code, output] = c.database.armServer(c.arguments);
        EXPECT_EQ(code, 1) << c.arguments << ": " << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.arguments << ": " << output;
        EXPECT_EQ(c.database.definitions(), definitions) << c.arguments;
        EXPECT_EQ(c.database.rowCounts(), counts) << c.arguments;
    }
}

TEST(Migrations, TheFolderMustHoldOneFileForEachNumberInOrder) {
    const fs::path folder =
        fs::temp_directory_path() / ("arm-migrations-" + std::to_string(getpid()));
    struct Case {
        std::vector<const char*> files;
        const char* error;  // nullptr: listed in order
    } cases[] = {
        {{"0002_b.sql", "0001_a.sql", "README"}, nullptr},
        {{"0001_a.sql", "0003_c.sql"}, "0003_c is out of place"},
        {{"0001_a.sql", "0001_b.sql"}, "out of place"},
        {{"0001_a.sql", "1_b.sql"}, "1_b.sql is not named NNNN_words.sql"},
        {{"0001-a.sql"}, "not named"},
        {{}, "no migrations in"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* file : c.files) std::ofstream(folder / file) << "SELECT 1;\n";
        try {
            const auto listed = server::listMigrations(folder);
            EXPECT_EQ(c.error, nullptr);
            ASSERT_EQ(listed.size(), 2u);
            EXPECT_EQ(listed[0].name, "0001_a");
            EXPECT_EQ(listed[1].name, "0002_b");
        } catch (const server::SchemaError& e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    fs::remove_all(folder);
    EXPECT_THROW(server::listMigrations(folder), server::SchemaError);
}

}  // namespace
}  // namespace arm
