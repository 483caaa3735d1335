#pragma once
// The database schema as numbered migration files ("0001_first_schema.sql", "0002_....sql"),
// applied in order and recorded in the table arm_migrations of the database they built.
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "database.h"

namespace arm::server {

struct Migration {
    int number = 0;
    std::string name;  // the file name without ".sql"
    std::filesystem::path file;
};

// A database the program will not touch or serve, with the reason and what to do.
class SchemaError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr int kMigrationLeaseSeconds = 30;

// The migrations of a folder, numbered 1, 2, 3 ... without gaps; throws SchemaError otherwise.
std::vector<Migration> listMigrations(const std::filesystem::path& folder);

// Builds the schema in a database without tables; refuses any other database.
void initDatabase(db::Connection& connection, const std::vector<Migration>& migrations,
                  std::ostream& report, int leaseSeconds = kMigrationLeaseSeconds);

// Applies the migrations the database has not had yet, in order, each recorded with the start
// and end of its run. A database set up from the first schema before migrations were recorded
// counts as being at migration 1. A migration claimed by another process is waited for while
// that process renews its claim; one left unrenewed for `leaseSeconds` (the process is gone: the
// setting migration_lease_seconds, 30 s) is said and
// applied again from its start: every statement of a migration is written so that running it
// twice is harmless (CREATE ... IF NOT EXISTS, ADD COLUMN IF NOT EXISTS, ...).
void migrateDatabase(db::Connection& connection, const std::vector<Migration>& migrations,
                     std::ostream& report, int leaseSeconds = kMigrationLeaseSeconds);

// The tables of the connection's database (0: an empty database).
std::int64_t tablesInDatabase(db::Connection& connection);

// Throws SchemaError unless the database has had exactly the given migrations.
void requireCurrentSchema(db::Connection& connection, const std::vector<Migration>& migrations);

}  // namespace arm::server
