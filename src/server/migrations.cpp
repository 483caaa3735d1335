#include "migrations.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace arm::server {
namespace {

namespace fs = std::filesystem;

const char* const kRecordTable =
    "CREATE TABLE IF NOT EXISTS arm_migrations ("
    " number    INT NOT NULL PRIMARY KEY,"
    " name      VARCHAR(200) NOT NULL,"
    " appliedAt TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP"
    ") DEFAULT CHARSET = utf8mb4";

// Who applies a migration: the process whose claim row went in first. GET_LOCK holds on one
// node of a cluster only; a row is unique on all of them.
const char* const kClaimTable =
    "CREATE TABLE IF NOT EXISTS arm_migration_claims ("
    " number    INT NOT NULL PRIMARY KEY,"
    " claimedAt TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP"
    ") DEFAULT CHARSET = utf8mb4";

std::int64_t count(db::Connection& connection, const std::string& sql,
                   const std::vector<db::Value>& params = {}) {
    const db::Result result = connection.run(sql, params);
    return std::get<std::int64_t>(result.rows.at(0).at(0));
}

std::int64_t tableCount(db::Connection& connection) {
    return count(connection,
                 "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE()");
}

bool hasTable(db::Connection& connection, const std::string& table) {
    return count(connection,
                 "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() "
                 "AND TABLE_NAME=?",
                 {table}) > 0;
}

// Where the database stands: 0 when it has no tables at all.
struct SchemaState {
    int applied = 0;        // the last migration it has had
    bool recorded = false;  // false: built from the first schema before records were kept
};

SchemaState stateOf(db::Connection& connection) {
    if (hasTable(connection, "arm_migrations")) {
        const db::Result last = connection.run("SELECT MAX(number) FROM arm_migrations");
        if (const auto* number = std::get_if<std::int64_t>(&last.rows.at(0).at(0)))
            return {static_cast<int>(*number), true};
        // An empty record table: another process (on another node) is just starting to record
        // a database it found without records; it is read as such. Without the first schema's
        // tables, it is an --init-db building the schema: this system's database, at no
        // migration yet.
        if (!hasTable(connection, "gor_users")) return {0, true};
    }
    if (hasTable(connection, "gor_users")) return {1, false};
    if (tableCount(connection) > 0)
        throw SchemaError("the database holds tables that are not this system's; not touching it");
    return {};
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SchemaError("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two processes starting at once must not both apply a migration.
class SchemaLock {
  public:
    explicit SchemaLock(db::Connection& connection) : connection_(connection) {
        const db::Result got = connection_.run("SELECT GET_LOCK('arm-server schema', 600)");
        const auto* ok = std::get_if<std::int64_t>(&got.rows.at(0).at(0));
        if (ok == nullptr || *ok != 1)
            throw SchemaError("another process has been changing the schema for 10 minutes");
    }
    ~SchemaLock() {
        try {
            connection_.run("SELECT RELEASE_LOCK('arm-server schema')");
        } catch (...) {
        }
    }
    SchemaLock(const SchemaLock&) = delete;
    SchemaLock& operator=(const SchemaLock&) = delete;

  private:
    db::Connection& connection_;
};

void record(db::Connection& connection, const Migration& migration) {
    connection.run("INSERT INTO arm_migrations (number, name) VALUES (?, ?)",
                   {std::int64_t{migration.number}, migration.name});
}

bool claim(db::Connection& connection, const Migration& migration) {
    try {
        connection.run("INSERT INTO arm_migration_claims (number) VALUES (?)",
                       {std::int64_t{migration.number}});
        return true;
    } catch (const db::Error& e) {
        if (e.duplicateKey()) return false;
        throw;
    }
}

// Another process (on this node or another) has claimed the migration: it is done once
// recorded there.
void awaitRecord(db::Connection& connection, const Migration& migration, std::ostream& report) {
    report << migration.name << " is being applied by another process; waiting\n" << std::flush;
    for (int second = 0; second < 600; ++second) {
        if (count(connection, "SELECT COUNT(*) FROM arm_migrations WHERE number=?",
                  {std::int64_t{migration.number}}) > 0)
            return;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    throw SchemaError("migration " + migration.name +
                      " was claimed by another arm-server (arm_migration_claims) that has not "
                      "recorded it in 10 minutes: it may have stopped half-way; see its log");
}

void apply(db::Connection& connection, const Migration& migration, std::ostream& report) {
    if (!claim(connection, migration)) return awaitRecord(connection, migration, report);
    report << "applying " << migration.name << "\n" << std::flush;
    try {
        connection.runScript(readFile(migration.file),
                             [&report](const std::string& line) { report << line << "\n"; });
    } catch (const db::Error& e) {
        connection.run("DELETE FROM arm_migration_claims WHERE number=?",
                       {std::int64_t{migration.number}});
        // Schema statements commit as they go: what ran before the failing one stays.
        throw SchemaError("migration " + migration.name + " failed at " + e.what() +
                          "; the statements before it stay applied (if another arm-server was "
                          "started at the same time, it may have applied this migration: see "
                          "arm_migrations): restore the backup taken before the upgrade, or "
                          "finish the migration by hand and record it in arm_migrations");
    }
    record(connection, migration);
}

std::string atMigration(int number) {
    return "the database is at migration " + std::to_string(number);
}

// Neither serving nor upgrading can start from an empty database or one a newer program made.
void refuseEmptyOrNewer(const SchemaState& state, const std::vector<Migration>& migrations) {
    if (state.applied == 0 && !state.recorded)
        throw SchemaError("the database is empty: build its schema with arm-server --init-db");
    if (state.applied > migrations.back().number)
        throw SchemaError(atMigration(state.applied) + ", newer than this program's " +
                          migrations.back().name);
}

}  // namespace

std::vector<Migration> listMigrations(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw SchemaError("no migrations folder " + folder.string() + " (setting migrations_dir)");
    static const std::regex kName(R"(([0-9]{4})_[A-Za-z0-9_]+)");
    std::vector<Migration> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".sql") continue;
        const std::string name = entry.path().stem().string();
        std::smatch match;
        if (!std::regex_match(name, match, kName))
            throw SchemaError("migration file " + entry.path().filename().string() +
                              " is not named NNNN_words.sql");
        found.push_back({std::stoi(match[1]), name, entry.path()});
    }
    std::sort(found.begin(), found.end(),
              [](const Migration& a, const Migration& b) { return a.number < b.number; });
    for (std::size_t i = 0; i < found.size(); ++i)
        if (found[i].number != static_cast<int>(i) + 1)
            throw SchemaError("migrations in " + folder.string() + " must be numbered 1, 2, 3 ... " +
                              "without gaps or repeats; " + found[i].name + " is out of place");
    if (found.empty()) throw SchemaError("no migrations in " + folder.string());
    return found;
}

void initDatabase(db::Connection& connection, const std::vector<Migration>& migrations,
                  std::ostream& report) {
    SchemaLock lock(connection);
    const std::int64_t tables = tableCount(connection);
    if (tables > 0)
        throw SchemaError("the database already holds " + std::to_string(tables) +
                          " tables; --init-db builds the schema only in an empty database (an "
                          "installed system is upgraded with --migrate)");
    connection.run(kRecordTable);
    connection.run(kClaimTable);
    for (const auto& migration : migrations) apply(connection, migration, report);
    report << "schema built: " << atMigration(migrations.back().number) << "\n";
}

void migrateDatabase(db::Connection& connection, const std::vector<Migration>& migrations,
                     std::ostream& report) {
    // The usual case (every process start) takes no lock.
    const SchemaState before = stateOf(connection);
    if (before.recorded && before.applied == migrations.back().number) {
        report << atMigration(before.applied) << "\n";
        return;
    }
    SchemaLock lock(connection);
    const SchemaState state = stateOf(connection);  // another process may have done it meanwhile
    refuseEmptyOrNewer(state, migrations);
    connection.run(kClaimTable);
    if (!state.recorded) {
        connection.run(kRecordTable);
        if (claim(connection, migrations.front())) {
            record(connection, migrations.front());
            report << "the first schema found without records: counted as "
                   << migrations.front().name << "\n";
        } else {
            awaitRecord(connection, migrations.front(), report);
        }
    }
    for (const auto& migration : migrations)
        if (migration.number > state.applied) apply(connection, migration, report);
    report << atMigration(migrations.back().number) << "\n";
}

void requireCurrentSchema(db::Connection& connection, const std::vector<Migration>& migrations) {
    const SchemaState state = stateOf(connection);
    refuseEmptyOrNewer(state, migrations);
    if (!state.recorded || state.applied < migrations.back().number)
        throw SchemaError(atMigration(state.applied) + ", this program needs " +
                          migrations.back().name + ": run arm-server --migrate");
}

std::int64_t tablesInDatabase(db::Connection& connection) { return tableCount(connection); }

}  // namespace arm::server
