// The database goes away and comes back while the server runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "log.h"
#include "test_server.h"

namespace arm {
namespace {

// Returns the raw status of std::system, where 0 means the command succeeded. The command goes
// through a shell, so callers put paths in single quotes.
int run(const std::string& command) {
    return std::system(command.c_str());
}

TEST(Outage, RequestsFailClearlyDuringAnOutageAndSucceedAfter) {
    // An instance of its own, so that stopping it touches no other test.
    const std::string dir =
        std::string(ARM_BINARY_DIR) + "/outage-db-" + std::to_string(::getpid());
    const std::string db = test::sourcePath("scripts/db");
    ASSERT_EQ(run("'" + db + "' start '" + dir + "' >/dev/null"), 0);
    ASSERT_EQ(run("'" + db + "' load '" + dir + "' arm_outage"), 0);
    std::string port;
    std::ifstream(dir + "/port") >> port;
    test::TestServer server([&](server::Settings& s) {
        s.dbPort = static_cast<unsigned>(std::stoul(port));
        s.dbName = "arm_outage";
    });
    EXPECT_EQ(server.open("Qarea", nlohmann::json::object()).status, 200);

    ASSERT_EQ(run("'" + db + "' stop '" + dir + "'"), 0);
    // The outage is one line when it begins and one when it ends, not a line per request.
    testing::internal::CaptureStderr();
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
        const auto reply = server.open("Qarea", nlohmann::json::object());
        refused += reply.status == 503;
        EXPECT_EQ(reply.status, 503) << reply.raw;
        EXPECT_EQ(reply.body.value("error", ""), "База данных недоступна, повторите попытку позже");
    }

    ASSERT_EQ(run("ARM_DB_PORT=" + port + " '" + db + "' start '" + dir + "' >/dev/null"), 0);
    int status = 0;
    for (int i = 0; i < 3 && status != 200; ++i) {
        status = server.open("Qarea", nlohmann::json::object()).status;
        refused += status == 503;
    }
    EXPECT_EQ(status, 200);
    EXPECT_EQ(server.open("Qarea", nlohmann::json::object()).status, 200);
    server::flushLog();
    const std::string log = testing::internal::GetCapturedStderr();
    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("database unreachable ("), 1u) << log;
    EXPECT_EQ(count("database error"), 0u) << log;
    EXPECT_EQ(count("database answers again after"), 1u) << log;
    EXPECT_NE(log.find(std::to_string(refused) + " requests were refused meanwhile"),
              std::string::npos)
        << log;
    run("'" + db + "' stop '" + dir + "'");
    run("rm -rf '" + dir + "'");
}

TEST(Outage, AHungDatabaseGets503InBoundedTime) {
    const std::string dir = std::string(ARM_BINARY_DIR) + "/hung-db-" + std::to_string(::getpid());
    const std::string db = test::sourcePath("scripts/db");
    ASSERT_EQ(run("'" + db + "' start '" + dir + "' >/dev/null"), 0);
    ASSERT_EQ(run("'" + db + "' load '" + dir + "' arm_hung"), 0);
    std::string port, pid;
    std::ifstream(dir + "/port") >> port;
    // Needed to freeze and resume the database process itself.
    std::ifstream(dir + "/mysqld.pid") >> pid;
    test::TestServer server([&](server::Settings& s) {
        s.dbPort = static_cast<unsigned>(std::stoul(port));
        s.dbName = "arm_hung";
        // One connection for three clients: while one request waits on the frozen database, the
        // others wait for the pool, so both one-second limits come into play.
        s.dbPoolSize = 1;
        s.dbTimeoutSeconds = 1;
        s.dbWaitSeconds = 1;
    });
    ASSERT_EQ(server.open("Qarea", nlohmann::json::object()).status, 200);

    test::stopProcess(std::stoi(pid));  // stopped, not dead: connections stay open
    // Sized before the threads start, because each thread keeps a reference to its own element.
    std::vector<test::Reply> replies(3);
    std::vector<std::thread> clients;
    for (auto& reply : replies)
        clients.emplace_back(
            [&server, &reply] { reply = server.open("Qarea", nlohmann::json::object()); });
    for (auto& c : clients) c.join();  // each ends: the test would hang here otherwise
    for (const auto& reply : replies) {
        EXPECT_EQ(reply.status, 503) << reply.raw;
        EXPECT_EQ(reply.body.value("error", ""), "База данных недоступна, повторите попытку позже");
    }

    // SIGCONT lets the frozen process run on with its data intact, so no reload is needed.
    ASSERT_EQ(run("kill -CONT " + pid), 0);
    int status = 0;
    for (int i = 0; i < 5 && status != 200; ++i)
        status = server.open("Qarea", nlohmann::json::object()).status;
    EXPECT_EQ(status, 200);
    run("'" + db + "' stop '" + dir + "'");
    run("rm -rf '" + dir + "'");
}

}  // namespace
}  // namespace arm
