#pragma once
// A fresh database with the schema and the demo data, on the private MariaDB instance that
// the test fixture started; dropped again when the object goes.
#include <sys/types.h>

#include <string>
#include <utility>

#include "database.h"

namespace arm::test {

class TestDatabase {
  public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const db::Config& config() const { return config_; }
    // Runs one statement on the test database (for arranging and checking data).
    db::Result run(const std::string& sql, const std::vector<db::Value>& params = {});

  private:
    db::Config config_;
};

// The test instance's address and account, without a database.
db::Config testInstance();

// The test instance with an empty database of this name, dropped and made anew (a name may be
// left from an earlier run whose process had the same number).
db::Config emptyDatabase(const std::string& name);

// A loopback TCP port that was free a moment ago.
unsigned freePort();

// The path of a file of the source tree.
std::string sourcePath(const std::string& relative);

// SIGSTOP to the process, back when every thread of it has stopped: a thread on the other core
// may still answer for a moment after kill() returns.
void stopProcess(pid_t pid);

// Runs a shell command: its exit code (-1 when it did not exit) and what it printed, both
// streams together.
std::pair<int, std::string> runCommand(const std::string& command);

}  // namespace arm::test
