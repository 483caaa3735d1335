// Two arm-server processes on one database, as behind a balancer: neither keeps in its memory
// what the other needs (sessions, failed logins live in the database).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "test_database.h"

extern char** environ;

namespace arm {
namespace {

using nlohmann::json;

// One arm-server process with its own ports, on the given database.
class ServerProcess {
  public:
    ServerProcess(const db::Config& db, const std::string& name)
        : port_(static_cast<int>(test::freePort())),
          config_(std::string(ARM_BINARY_DIR) + "/" + name + ".conf") {
        std::ofstream(config_) << "db_host = " << db.host << "\ndb_port = " << db.port
                               << "\ndb_user = " << db.user << "\ndb_password = " << db.password
                               << "\ndb_name = " << db.database << "\ndata_port = " << port_
                               << "\ndoc_port = " << test::freePort()
                               << "\nmigrations_dir = " << ARM_SOURCE_DIR << "/db/migrations"
                               << "\nfailed_logins_per_login = 3\n";
        const std::string program = ARM_SERVER_PROGRAM;
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--config"),
                        const_cast<char*>(config_.c_str()), nullptr};
        posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ);
        for (int i = 0; i < 100 && !answers(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~ServerProcess() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        std::remove(config_.c_str());
    }

    httplib::Result post(const std::string& path, const json& body, const std::string& token = "") {
        httplib::Client client("127.0.0.1", port_);
        client.set_basic_auth("vazuv", "Pelmazu604!81");
        httplib::Headers headers;
        if (!token.empty()) headers.emplace("X-Session", token);
        return client.Post("/datasnap/" + path, headers, body.dump(), "application/json");
    }

  private:
    bool answers() {
        httplib::Client client("127.0.0.1", port_);
        return static_cast<bool>(client.Get("/"));
    }
    int port_;
    std::string config_;
    pid_t pid_ = 0;
};

TEST(TwoProcesses, SessionsAndLimitsAreSharedThroughTheDatabase) {
    test::TestDatabase database;
    ServerProcess a(database.config(), "two-a"), b(database.config(), "two-b");
    const json ivanov = {{"login", "ivanov@demo.arm"}, {"password", "Ivanov2026"}};
    auto login = a.post("login", ivanov);
    ASSERT_TRUE(login && login->status == 200);
    const std::string token = json::parse(login->body)["token"];
    const json own = {{"dataset", "GeneralData"}, {"params", {{"ID", 1204}}}};

    auto onB = b.post("open", own, token);
    ASSERT_TRUE(onB);
    EXPECT_EQ(onB->status, 200) << "a session made on one process works on the other";
    ASSERT_TRUE(b.post("logout", json::object(), token));
    auto afterLogout = a.post("open", own, token);
    ASSERT_TRUE(afterLogout);
    EXPECT_EQ(afterLogout->status, 403) << "a logout on one ends the session on both";
    EXPECT_EQ(json::parse(afterLogout->body)["reason"], "session");

    // Three failed logins in all, spread over both, and the next one is refused on either.
    const json wrong = {{"login", "petrova@demo.arm"}, {"password", "wrong"}};
    for (auto* server : {&a, &b, &a}) ASSERT_EQ(server->post("login", wrong)->status, 200);
    EXPECT_EQ(b.post("login", wrong)->status, 429);
    EXPECT_EQ(b.post("login", {{"login", "petrova@demo.arm"}, {"password", "Petrova2026"}})->status,
              429);
}

}  // namespace
}  // namespace arm
