// Two arm-server processes on one database, as behind a balancer: neither keeps in its memory
// what the other needs (sessions, failed logins live in the database).
#include <gtest/gtest.h>

#include <string>

#include "server_process.h"
#include "test_database.h"

namespace arm {
namespace {

using nlohmann::json;

using test::ServerProcess;

TEST(TwoProcesses, SessionsAndLimitsAreSharedThroughTheDatabase) {
    test::TestDatabase database;
    const std::string limit = "failed_logins_per_login = 3\n";
    ServerProcess a(database.config(), "two-a", limit), b(database.config(), "two-b", limit);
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
