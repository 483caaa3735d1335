#include "migrations.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace arm::server {
namespace {

namespace fs = std::filesystem;

// Each migration applied: when its run began and when it ended.
const char* const kRecordTable =
    "CREATE TABLE IF NOT EXISTS arm_migrations ("
    " number    INT NOT NULL PRIMARY KEY,"
    " name      VARCHAR(200) NOT NULL,"
    " startedAt TIMESTAMP NULL,"
    " appliedAt TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP"
    ") DEFAULT CHARSET = utf8mb4";

// Who applies a migration: the process whose claim row went in first. GET_LOCK holds on one
// node of a cluster only; a row is unique on all of them. A claim is a lease: its process
// renews it while it works, and a claim left unrenewed for its lease is a dead process's.
const char* const kClaimTable =
    "CREATE TABLE IF NOT EXISTS arm_migration_claims ("
    " number    INT NOT NULL PRIMARY KEY,"
    " claimedAt TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,"
    " renewedAt TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,"
    " owner     VARCHAR(200) NOT NULL DEFAULT ''"
    ") DEFAULT CHARSET = utf8mb4";

// The same tables as made by earlier releases gain the columns above.
const char* const kRecordColumns =
    "ALTER TABLE arm_migrations ADD COLUMN IF NOT EXISTS startedAt TIMESTAMP NULL AFTER name";
const char* const kClaimColumns =
    "ALTER TABLE arm_migration_claims"
    " ADD COLUMN IF NOT EXISTS renewedAt TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,"
    " ADD COLUMN IF NOT EXISTS owner VARCHAR(200) NOT NULL DEFAULT ''";

void recordTables(db::Connection& connection) {
    for (const char* sql : {kRecordTable, kClaimTable, kRecordColumns, kClaimColumns})
        connection.run(sql);
}

// This process, as a claim names it for the administrator.
std::string thisProcess() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return std::string("arm-server on ") + host + ", process " + std::to_string(::getpid());
}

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

// The lock is the database's own: upgrades of other databases on the same server go on (a lock
// name is at most 64 characters).
#define ARM_SCHEMA_LOCK "LEFT(CONCAT('arm-server schema ', DATABASE()), 64)"

// Two processes starting at once must not both apply a migration.
class SchemaLock {
  public:
    explicit SchemaLock(db::Connection& connection) : connection_(connection) {
        const db::Result got = connection_.run("SELECT GET_LOCK(" ARM_SCHEMA_LOCK ", 600)");
        const auto* ok = std::get_if<std::int64_t>(&got.rows.at(0).at(0));
        if (ok == nullptr || *ok != 1)
            throw SchemaError("another process has been changing the schema for 10 minutes");
    }
    ~SchemaLock() {
        try {
            connection_.run("SELECT RELEASE_LOCK(" ARM_SCHEMA_LOCK ")");
        } catch (...) {
        }
    }
    SchemaLock(const SchemaLock&) = delete;
    SchemaLock& operator=(const SchemaLock&) = delete;

  private:
    db::Connection& connection_;
};

// Renews this process's claim every few seconds, on a connection of its own (the migration's
// is busy with its statements), until the migration is over.
class LeaseRenewal {
  public:
    // Renewed six times within the lease, each renewal given a third of it.
    LeaseRenewal(db::Config config, int number, std::string owner, int leaseSeconds)
        : every_(std::chrono::milliseconds(leaseSeconds * 1000 / 6)),
          thread_([this, config = std::move(config), number, owner = std::move(owner),
                   leaseSeconds]() mutable {
              config.timeoutSeconds = std::max(1, leaseSeconds / 3);
              renew(config, number, owner);
          }) {}
    ~LeaseRenewal() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    LeaseRenewal(const LeaseRenewal&) = delete;
    LeaseRenewal& operator=(const LeaseRenewal&) = delete;

  private:
    void renew(const db::Config& config, int number, const std::string& owner) {
        std::unique_ptr<db::Connection> connection;
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, every_, [this] { return done_; })) {
            lock.unlock();
            try {
                if (!connection || !connection->usable())
                    connection = std::make_unique<db::Connection>(config);
                connection->run(
                    "UPDATE arm_migration_claims SET renewedAt=CURRENT_TIMESTAMP "
                    "WHERE number=? AND owner=?",
                    {std::int64_t{number}, owner});
            } catch (const std::exception&) {
                connection.reset();  // tried again at the next beat
            }
            lock.lock();
        }
    }
    std::chrono::milliseconds every_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;  // last: started once the rest is there
};

bool recorded(db::Connection& connection, const Migration& migration) {
    return count(connection, "SELECT COUNT(*) FROM arm_migrations WHERE number=?",
                 {std::int64_t{migration.number}}) > 0;
}

// The end of the run that began with the claim. A process that lost its lease (unrenewed for
// too long) may find the migration already recorded by the one that took it over.
void record(db::Connection& connection, const Migration& migration) {
    try {
        connection.run(
            "INSERT INTO arm_migrations (number, name, startedAt) "
            "SELECT ?, ?, MAX(claimedAt) FROM arm_migration_claims WHERE number=?",
            {std::int64_t{migration.number}, migration.name, std::int64_t{migration.number}});
    } catch (const db::Error& e) {
        if (!e.duplicateKey()) throw;
    }
}

bool claim(db::Connection& connection, const Migration& migration, const std::string& owner) {
    try {
        connection.run("INSERT INTO arm_migration_claims (number, owner) VALUES (?, ?)",
                       {std::int64_t{migration.number}, owner});
        return true;
    } catch (const db::Error& e) {
        if (e.duplicateKey()) return false;
        throw;
    }
}

// Another process (on this node or another) has claimed the migration: it is done once
// recorded there. A claim its process no longer renews is taken over (true: this process now
// holds it and applies the migration from its start), as is one withdrawn after a failure.
bool awaitRecord(db::Connection& connection, const Migration& migration, const std::string& owner,
                 int leaseSeconds, std::ostream& report) {
    report << migration.name << " is being applied by another process; waiting\n" << std::flush;
    const std::int64_t number = migration.number;
    for (;;) {
        if (recorded(connection, migration)) return false;
        const db::Result held = connection.run(
            "SELECT owner, claimedAt, TIMESTAMPDIFF(SECOND, renewedAt, CURRENT_TIMESTAMP) "
            "FROM arm_migration_claims WHERE number=?",
            {number});
        if (held.rows.empty()) {
            if (claim(connection, migration, owner)) return true;
            continue;
        }
        const auto& row = held.rows.at(0);
        const auto silent = std::get<std::int64_t>(row.at(2));
        if (silent >= leaseSeconds) {
            // Of several processes that find the claim dead, the first to rewrite it holds it.
            const std::string previous = std::get<std::string>(row.at(0));
            const db::Result taken = connection.run(
                "UPDATE arm_migration_claims SET owner=?, claimedAt=CURRENT_TIMESTAMP, "
                "renewedAt=CURRENT_TIMESTAMP WHERE number=? AND owner=? AND "
                "TIMESTAMPDIFF(SECOND, renewedAt, CURRENT_TIMESTAMP) >= ?",
                {owner, number, previous, std::int64_t{leaseSeconds}});
            if (taken.rowsAffected == 1) {
                report << migration.name << " was begun at " << std::get<std::string>(row.at(1))
                       << " by " << (previous.empty() ? "an earlier arm-server" : previous)
                       << ", whose claim has not been renewed for " << silent
                       << " s: that process is gone and the migration unfinished; applying it "
                          "again from its start (its statements are harmless to run twice)\n"
                       << std::flush;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

void apply(db::Connection& connection, const Migration& migration, int leaseSeconds,
           std::ostream& report) {
    const std::string owner = thisProcess();
    if (!claim(connection, migration, owner) &&
        !awaitRecord(connection, migration, owner, leaseSeconds, report))
        return;
    const LeaseRenewal renewal(connection.config(), migration.number, owner, leaseSeconds);
    report << "applying " << migration.name << "\n" << std::flush;
    try {
        connection.runScript(readFile(migration.file),
                             [&report](const std::string& line) { report << line << "\n"; });
    } catch (const db::Error& e) {
        connection.run("DELETE FROM arm_migration_claims WHERE number=? AND owner=?",
                       {std::int64_t{migration.number}, owner});
        // Schema statements commit as they go: what ran before the failing one stays.
        throw SchemaError("migration " + migration.name + " failed at " + e.what() +
                          "; the statements before it stay applied (if another arm-server was "
                          "started at the same time, it may have applied this migration: see "
                          "arm_migrations): restore the backup taken before the upgrade, or "
                          "finish the migration by hand and record it with INSERT INTO "
                          "arm_migrations (number, name) VALUES (" +
                          std::to_string(migration.number) + ", '" + migration.name + "')");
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
            throw SchemaError("migrations in " + folder.string() +
                              " must be numbered 1, 2, 3 ... " + "without gaps or repeats; " +
                              found[i].name + " is out of place");
    if (found.empty()) throw SchemaError("no migrations in " + folder.string());
    return found;
}

void initDatabase(db::Connection& connection, const std::vector<Migration>& migrations,
                  std::ostream& report, int leaseSeconds) {
    SchemaLock lock(connection);
    const std::int64_t tables = tableCount(connection);
    if (tables > 0)
        throw SchemaError("the database already holds " + std::to_string(tables) +
                          " tables; --init-db builds the schema only in an empty database (an "
                          "installed system is upgraded with --migrate)");
    recordTables(connection);
    for (const auto& migration : migrations) apply(connection, migration, leaseSeconds, report);
    report << "schema built: " << atMigration(migrations.back().number) << "\n";
}

void migrateDatabase(db::Connection& connection, const std::vector<Migration>& migrations,
                     std::ostream& report, int leaseSeconds) {
    // The usual case (every process start) takes no lock.
    const SchemaState before = stateOf(connection);
    if (before.recorded && before.applied == migrations.back().number) {
        report << atMigration(before.applied) << "\n";
        return;
    }
    SchemaLock lock(connection);
    const SchemaState state = stateOf(connection);  // another process may have done it meanwhile
    refuseEmptyOrNewer(state, migrations);
    recordTables(connection);
    if (!state.recorded) {
        const std::string owner = thisProcess();
        // Nothing to run: a claim taken over from a dead process is recorded at once.
        if (claim(connection, migrations.front(), owner) ||
            awaitRecord(connection, migrations.front(), owner, leaseSeconds, report)) {
            record(connection, migrations.front());
            report << "the first schema found without records: counted as "
                   << migrations.front().name << "\n";
        }
    }
    for (const auto& migration : migrations)
        if (migration.number > state.applied) apply(connection, migration, leaseSeconds, report);
    report << atMigration(migrations.back().number) << "\n";
}

void requireCurrentSchema(db::Connection& connection, const std::vector<Migration>& migrations) {
    const SchemaState state = stateOf(connection);
    refuseEmptyOrNewer(state, migrations);
    if (!state.recorded || state.applied < migrations.back().number)
        throw SchemaError(atMigration(state.applied) + ", this program needs " +
                          migrations.back().name + ": run arm-server --migrate");
}

std::int64_t tablesInDatabase(db::Connection& connection) {
    return tableCount(connection);
}

}  // namespace arm::server
