#pragma once
// One arm-server process of its own, with its own ports, on the given database: what a
// balancer has behind it.
#include <sys/types.h>

#include <httplib.h>

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "database.h"

namespace arm::test {

// Settings lines for the database, with the source tree's schema files.
std::string databaseSettings(const db::Config& db);

// arm-server run once with the settings file and the further arguments (a shell's words): its
// exit status and what it printed.
std::pair<int, std::string> runServerCommand(const std::string& settingsFile,
                                             const std::string& arguments);

class ServerProcess {
  public:
    // extraSettings: more "key = value" lines of its settings file.
    ServerProcess(const db::Config& db, const std::string& name,
                  const std::string& extraSettings = "");
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    httplib::Result post(const std::string& path, const nlohmann::json& body,
                         const std::string& token = "");
    // Killed at once (SIGKILL), and started again on the same ports after downMs.
    void restart(int downMs = 0);
    // Started (again, on the same ports) and answering.
    void start();
    // Waits for the process to end: its exit code, -1 when a signal ended it.
    int wait();
    // SIGTERM, as systemd stops it, and the exit code.
    int terminate();
    int port() const { return port_; }
    int docPort() const { return docPort_; }
    pid_t pid() const { return pid_; }

  private:
    bool answers();
    int port_;
    int docPort_;
    std::string config_;
    pid_t pid_ = 0;
};

}  // namespace arm::test
