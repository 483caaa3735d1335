#pragma once
// A database of its own on the test instance, empty at first, dropped at the end.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database.h"

namespace arm::test {

class ScratchDatabase {
  public:
    explicit ScratchDatabase(const std::string& suffix);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    db::Connection& operator*() { return *connection_; }
    db::Connection* operator->() { return connection_.get(); }
    const db::Config& config() const { return config_; }

    // The shell command of arm-server with this database, the given task and migrations.
    std::string command(const std::string& arguments, const std::string& migrations = {}) const;
    // arm-server with this database and the given task; its exit code and what it printed.
    std::pair<int, std::string> armServer(const std::string& arguments) const;

    std::vector<std::string> tables();
    // Each table's definition (without its next AUTO_INCREMENT value) and number of rows.
    std::map<std::string, std::string> definitions();
    std::map<std::string, std::int64_t> rowCounts();

  private:
    db::Connection admin() const;
    db::Config config_;
    std::unique_ptr<db::Connection> connection_;
};

}  // namespace arm::test
