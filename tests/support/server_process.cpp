#include "server_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "test_database.h"

extern char** environ;

namespace arm::test {

std::string databaseSettings(const db::Config& db) {
    return "db_host = " + db.host + "\ndb_port = " + std::to_string(db.port) +
           "\ndb_user = " + db.user + "\ndb_password = " + db.password +
           "\ndb_name = " + db.database + "\nmigrations_dir = " + ARM_SOURCE_DIR +
           "/db/migrations\n";
}

std::pair<int, std::string> runServerCommand(const std::string& settingsFile,
                                             const std::string& arguments) {
    return runCommand("'" + std::string(ARM_SERVER_PROGRAM) + "' --config '" + settingsFile + "' " +
                      arguments);
}

ServerProcess::ServerProcess(const db::Config& db, const std::string& name,
                             const std::string& extraSettings)
    : port_(static_cast<int>(freePort())),
      docPort_(static_cast<int>(freePort())),
      config_(std::string(ARM_BINARY_DIR) + "/" + name + ".conf") {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before start() launches the reader.
    std::ofstream(config_) << databaseSettings(db) << "data_port = " << port_
                           << "\ndoc_port = " << docPort_ << "\ndoc_root = " << ARM_DOCROOT << "\n"
                           << extraSettings;
    start();
}

void ServerProcess::start() {
    const std::string program = ARM_SERVER_PROGRAM;
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--config"),
                    const_cast<char*>(config_.c_str()), nullptr};
    posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ);
    // Up to 100 tries with 100 ms between them, about ten seconds when connections are refused at
    // once.
    for (int i = 0; i < 100 && !answers(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void ServerProcess::restart(int downMs) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(downMs));
    start();
}

int ServerProcess::wait() {
    int status = 0;
    // With no child left this returns -1 at once, so the destructor may follow an earlier wait()
    // or terminate().
    if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ServerProcess::terminate() {
    // The check matters because kill() with 0 would signal the test's own process group.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    return wait();
}

ServerProcess::~ServerProcess() {
    terminate();
    std::remove(config_.c_str());
}

httplib::Result ServerProcess::post(const std::string& path, const nlohmann::json& body,
                                    const std::string& token) {
    httplib::Client client("127.0.0.1", port_);
    client.set_basic_auth("vazuv", "Pelmazu604!81");
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("X-Session", token);
    return client.Post("/datasnap/" + path, headers, body.dump(), "application/json");
}

bool ServerProcess::answers() {
    httplib::Client client("127.0.0.1", port_);
    // A response with any status counts as an answer; just a failed exchange gives false.
    return static_cast<bool>(client.Get("/"));
}

}  // namespace arm::test
