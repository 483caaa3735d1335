#include "scratch_database.h"

#include <unistd.h>

#include <regex>

#include "test_database.h"

namespace arm::test {

ScratchDatabase::ScratchDatabase(const std::string& suffix) {
    // The process number separates parallel runs. Within one process each live object needs its
    // own suffix, since emptyDatabase() drops a database that already has the name.
    config_ = emptyDatabase("m" + std::to_string(getpid()) + "_" + suffix);
    connection_ = std::make_unique<db::Connection>(config_);
}

ScratchDatabase::~ScratchDatabase() {
    connection_.reset();
    // An exception that left a destructor would end the test program, so a failed drop is ignored.
    try {
        admin().run("DROP DATABASE `" + config_.database + "`");
    } catch (...) {
    }
}

std::string ScratchDatabase::command(const std::string& arguments,
                                     const std::string& migrations) const {
    return "ARM_DB_HOST=127.0.0.1 ARM_DB_PORT=" + std::to_string(config_.port) + " ARM_DB_USER='" +
           config_.user + "' ARM_DB_PASSWORD='" + config_.password +
           "' ARM_DB_NAME=" + config_.database + " ARM_MIGRATIONS_DIR='" +
           (migrations.empty() ? sourcePath("db/migrations") : migrations) +
           "' ARM_DATA_HOST=192.0.2.1 exec '" + ARM_SERVER_PROGRAM + "' " + arguments;
}

std::pair<int, std::string> ScratchDatabase::armServer(const std::string& arguments) const {
    return runCommand(command(arguments));
}

std::vector<std::string> ScratchDatabase::tables() {
    std::vector<std::string> names;
    for (const auto& row : connection_->run("SHOW TABLES").rows)
        names.push_back(std::get<std::string>(row[0]));
    return names;
}

std::map<std::string, std::string> ScratchDatabase::definitions() {
    std::map<std::string, std::string> out;
    for (const auto& table : tables()) {
        const auto created = connection_->run("SHOW CREATE TABLE `" + table + "`");
        // Inserted rows move this counter, so it would make two equal schemas differ.
        out[table] = std::regex_replace(std::get<std::string>(created.rows[0][1]),
                                        std::regex(" AUTO_INCREMENT=[0-9]+"), "");
    }
    return out;
}

std::map<std::string, std::int64_t> ScratchDatabase::rowCounts() {
    std::map<std::string, std::int64_t> out;
    for (const auto& table : tables())
        out[table] = std::get<std::int64_t>(
            connection_->run("SELECT COUNT(*) FROM `" + table + "`").rows[0][0]);
    return out;
}

db::Connection ScratchDatabase::admin() const {
    db::Config config = config_;
    config.database.clear();
    return db::Connection(config);
}

}  // namespace arm::test
