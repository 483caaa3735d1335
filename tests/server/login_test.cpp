// Login, logout and session expiry over the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "test_server.h"

namespace arm {
namespace {

using nlohmann::json;

// Drives a running test server over HTTP and checks what login answers, going straight to the
// server's database where a test must prepare or inspect rows. Each test builds its own
// TestServer, and a callback passed to it adjusts the settings, so limits and idle times can be
// small. The usual path is a login, then its token handed to open or logout, then a look at the
// status. Tests that need an X-Forwarded-For header make their own httplib client.
const char* const kFailed = "Не верный логин или пароль или учетная запись заблокировна";

// A refused login is still status 200, with userID -1 and one shared message, so the reply does
// not tell an unknown account from a wrong password or a blocked one. Only the unparsable stored
// hash gives an error status.
TEST(Login, OutcomesAsATable) {
    test::TestServer server;
    // An account whose stored string cannot be parsed.
    server.database.run("UPDATE gor_users SET password='not a bcrypt string' WHERE id=1001");
    struct Case {
        const char* name;
        const char* login;
        const char* password;
        int status;
        // -1 stands for a refused login. The 0 in the 422 row is not compared, because the loop
        // continues before it reads userID.
        int userID;
    } cases[] = {
        {"success", "ivanov@demo.arm", "Ivanov2026", 200, 1204},
        {"spaces around the login", "  ivanov@demo.arm\t", "Ivanov2026", 200, 1204},
        {"wrong password", "ivanov@demo.arm", "ivanov2026", 200, -1},
        {"password with a trailing space", "ivanov@demo.arm", "Ivanov2026 ", 200, -1},
        {"unknown account", "nobody@demo.arm", "Ivanov2026", 200, -1},
        {"blocked account", "sidorov@demo.arm", "Sidorov2026", 200, -1},
        {"other role", "expert@demo.arm", "Expert2026", 200, -1},
        {"empty login", "", "", 200, -1},
        {"unparsable stored hash", "kuznetsov@demo.arm", "whatever", 422, 0},
    };
    for (const auto& c : cases) {
        const auto reply = server.post("login", {{"login", c.login}, {"password", c.password}});
        ASSERT_EQ(reply.status, c.status) << c.name << ": " << reply.raw;
        if (c.status != 200) {
            EXPECT_EQ(reply.body["error"], "Invalid hash string") << c.name;
            continue;
        }
        EXPECT_EQ(reply.body["userID"], c.userID) << c.name;
        // Both success rows reach the same account, so one expected name serves them.
        if (c.userID > 0) {
            EXPECT_EQ(reply.body["fio"], "Иванов Иван Иванович");
            EXPECT_EQ(reply.body["token"].get<std::string>().size(), 64u);
        } else {
            EXPECT_EQ(reply.body["message"], kFailed) << c.name;
            EXPECT_FALSE(reply.body.contains("token")) << c.name;
        }
        // $2a$ opens a bcrypt hash. Searching the raw reply finds a leaked hash in whatever field
        // it might sit.
        EXPECT_EQ(reply.raw.find("$2a$"), std::string::npos);
    }
}

TEST(Login, StampsLastLoginAndLogoutEndsTheSession) {
    test::TestServer server;
    server.database.run("UPDATE gor_users SET dateLastEnter='2020-01-01' WHERE id=1204");
    server.database.run(
        "INSERT INTO gor_sessions (tokenHash, userID, created, lastSeen) VALUES "
        "('expired', 1204, '2020-01-01', '2020-01-01')");
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    const auto stamped = server.database.run(
        "SELECT dateLastEnter > NOW() - INTERVAL 1 MINUTE FROM gor_users WHERE id=1204");
    EXPECT_EQ(std::get<std::int64_t>(stamped.rows[0][0]), 1);
    // Only the token's hash is stored (the expired session is the housekeeping's to sweep).
    const auto stored =
        server.database.run("SELECT tokenHash FROM gor_sessions WHERE tokenHash<>'expired'");
    ASSERT_EQ(stored.rows.size(), 1u);
    EXPECT_NE(std::get<std::string>(stored.rows[0][0]), token);

    EXPECT_EQ(server.open("GeneralData", {{"id", 1204}}, token).status, 200);
    EXPECT_EQ(server.post("logout", json::object(), token).status, 200);
    EXPECT_EQ(server.open("GeneralData", {{"id", 1204}}, token).status, 403);
}

TEST(Login, IdleSessionExpiresAndBlockedAccountLosesItsSession) {
    test::TestServer server([](server::Settings& s) { s.sessionIdleSeconds = 2; });
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    EXPECT_EQ(server.open("GeneralData", {{"id", 1204}}, token).status, 200);
    // 1.2 s past the two-second idle limit, so that timing jitter does not decide the result.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
    const auto expired = server.open("GeneralData", {{"id", 1204}}, token);
    EXPECT_EQ(expired.status, 403);
    // value() falls back to an empty string, so a missing error text fails here just as an empty
    // one does.
    EXPECT_FALSE(expired.body.value("error", "").empty());

    // The first session is gone, so a new one is needed. Its token is fresh when the account is
    // blocked, so the 403 comes from the account's state, which must be looked at on requests and
    // not only at login.
    const std::string again = server.login("ivanov@demo.arm", "Ivanov2026");
    server.database.run("UPDATE gor_users SET isActive=0 WHERE id=1204");
    EXPECT_EQ(server.open("GeneralData", {{"id", 1204}}, again).status, 403);
}

// Expired sessions and failed logins older than the limits' window are swept by the housekeeping,
// in batches, off the logins' path; what is alive or still counted stays, and the live sessions
// are counted for the metrics.
TEST(Login, TheHousekeepingSweepsWhatExpiredInBatchesAndLoginsDoNot) {
    test::TestServer server;
    const auto scalar = [&](const std::string& sql) {
        return std::get<std::int64_t>(server.database.run(sql).rows.at(0).at(0));
    };
    // The sweep the server makes at its start is over (it counts the live sessions last): the
    // rows below are left to the sweep this test runs.
    for (int i = 0; i < 1000 && server.services().housekeeping.liveSessions() < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(server.services().housekeeping.liveSessions(), 0);
    // 2,500 sessions three hours idle (more than two batches), and failed logins an hour old.
    server.database.run(
        "INSERT INTO gor_sessions (tokenHash, userID, created, lastSeen) SELECT SHA2(seq, 256), "
        "1204, NOW() - INTERVAL 3 HOUR, NOW() - INTERVAL 3 HOUR FROM seq_1_to_2500");
    server.database.run(
        "INSERT INTO gor_loginfailures (login, address, created) SELECT 'x@demo.arm', "
        "'192.0.2.1', NOW() - INTERVAL 1 HOUR FROM seq_1_to_1500");
    server.database.run(
        "INSERT INTO gor_loginfailures (login, address, created) VALUES ('x@demo.arm', "
        "'192.0.2.1', NOW())");
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_sessions"), 2501) << "the login swept nothing";
    server.services().housekeeping.runOnce();
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_sessions"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_loginfailures"), 1) << "the recent failure stays";
    EXPECT_EQ(server.services().housekeeping.liveSessions(), 1);
    EXPECT_EQ(server.open("GeneralData", {{"id", 1204}}, token).status, 200)
        << "the live one serves";
}

TEST(Login, GuessingIsLimitedPerLoginAndPerAddress) {
    test::TestServer server([](server::Settings& s) {
        s.failedLoginsPerLogin = 3;
        s.failedLoginsPerAddress = 5;
    });
    const auto attempt = [&](const std::string& login, const std::string& password) {
        return server.post("login", {{"login", login}, {"password", password}});
    };
    // Two wrong guesses: the right password still logs in.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(attempt("ivanov@demo.arm", "guess").body["userID"], -1);
    // This success does not clear the two failures before it: one more wrong guess makes 3 and
    // locks the login.
    EXPECT_EQ(attempt("ivanov@demo.arm", "Ivanov2026").body["userID"], 1204);
    // The third wrong guess reaches the limit: even the right password is refused a while.
    ASSERT_EQ(attempt("ivanov@demo.arm", "guess").body["userID"], -1);
    const auto refused = attempt("ivanov@demo.arm", "Ivanov2026");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body["error"],
              "Слишком много неудачных попыток входа. Повторите вход через 15 мин.");
    // Another login from the same address: two more failures fill the address's limit.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(attempt("nobody@demo.arm", "guess").status, 200);
    // 3 failures on the first login and 2 here make 5, the address limit, so a login with no
    // failures of its own is refused too. The refused attempt in between is not counted: with it,
    // the second of these guesses would already have met 429.
    EXPECT_EQ(attempt("petrova@demo.arm", "Petrova2026").status, 429);
    // Once the window has passed, logins go through again.
    server.database.run("UPDATE gor_loginfailures SET created = NOW() - INTERVAL 1 HOUR");
    // Moving the failures back an hour replaces waiting out the 15 minutes named in the refusal.
    EXPECT_EQ(attempt("ivanov@demo.arm", "Ivanov2026").body["userID"], 1204);
}

// The lock a pupil meets is his own address's guesses at his login: a stranger's wrong guesses
// lock out the stranger, not the pupil. Guessing one login from many addresses locks it only at
// a much higher count. (The defaults: 10 per login and address, 100 per login.)
TEST(Login, AStrangersGuessesLockOnlyTheStranger) {
    test::TestServer server([](server::Settings& s) { s.set("trusted_proxies", "127.0.0.1"); });
    const auto from = [&](const std::string& address, const std::string& password) {
        httplib::Client client("127.0.0.1", server.dataPort());
        client.set_basic_auth("vazuv", "Pelmazu604!81");
        auto reply =
            client.Post("/datasnap/login", {{"X-Forwarded-For", address}},
                        nlohmann::json{{"login", "ivanov@demo.arm"}, {"password", password}}.dump(),
                        "application/json");
        if (!reply) return std::pair{0, 0};
        if (reply->status != 200) return std::pair{reply->status, 0};
        return std::pair{200, nlohmann::json::parse(reply->body).value("userID", 0)};
    };
    for (int i = 0; i < 10; ++i) ASSERT_EQ(from("10.0.0.1", "guess"), std::pair(200, -1));
    EXPECT_EQ(from("10.0.0.2", "Ivanov2026"), std::pair(200, 1204))
        << "the pupil at his own computer";
    EXPECT_EQ(from("10.0.0.1", "Ivanov2026").first, 429) << "the guesser's address";
    // 90 more guesses, each from an address of its own: the login's 100th failure.
    for (int i = 0; i < 90; ++i)
        ASSERT_EQ(from("10.1." + std::to_string(i / 200) + "." + std::to_string(i % 200), "guess"),
                  std::pair(200, -1));
    EXPECT_EQ(from("10.2.0.1", "guess").first, 429);
    EXPECT_EQ(from("10.0.0.2", "Ivanov2026").first, 429)
        << "guessing from everywhere locks the login";
}

// Guesses sent all at once meet the limit as well: each takes its place before its check.
TEST(Login, ParallelGuessesMeetTheLimit) {
    test::TestServer server([](server::Settings& s) { s.failedLoginsPerLogin = 3; });
    std::vector<int> statuses(24);
    std::vector<std::thread> guesses;
    for (std::size_t i = 0; i < statuses.size(); ++i)
        guesses.emplace_back([&, i] {
            statuses[i] = server
                              .post("login", {{"login", "ivanov@demo.arm"},
                                              {"password", "guess" + std::to_string(i)}})
                              .status;
        });
    for (auto& t : guesses) t.join();
    const auto checked = std::count(statuses.begin(), statuses.end(), 200);
    EXPECT_GE(checked, 1);
    EXPECT_LE(checked, 3) << "no more passwords checked than the limit allows";
    EXPECT_EQ(checked + std::count(statuses.begin(), statuses.end(), 429) +
                  std::count(statuses.begin(), statuses.end(), 503),
              24);
    EXPECT_EQ(std::get<std::int64_t>(
                  server.database.run("SELECT count(*) FROM gor_loginfailures").rows.at(0).at(0)),
              checked);
}

// Behind a trusted balancer each pupil's own address counts; a header from anyone else does not.
TEST(Login, TheAddressBehindATrustedBalancer) {
    const auto failFrom = [](test::TestServer& server, const std::string& forwarded) {
        httplib::Client client("127.0.0.1", server.dataPort());
        client.set_basic_auth("vazuv", "Pelmazu604!81");
        auto reply =
            client.Post("/datasnap/login", {{"X-Forwarded-For", forwarded}},
                        R"({"login":"nobody@demo.arm","password":"guess"})", "application/json");
        return reply ? reply->status : 0;
    };
    test::TestServer behind([](server::Settings& s) {
        s.failedLoginsPerAddress = 2;
        s.set("trusted_proxies", "10.9.9.9, 127.0.0.1");
    });
    for (int i = 0; i < 2; ++i) ASSERT_EQ(failFrom(behind, "203.0.113.5, 10.0.0.1"), 200);
    EXPECT_EQ(failFrom(behind, "10.0.0.1"), 429) << "the same pupil's address";
    EXPECT_EQ(failFrom(behind, "10.0.0.2"), 200) << "another pupil behind the same balancer";

    test::TestServer direct([](server::Settings& s) { s.failedLoginsPerAddress = 2; });
    for (int i = 0; i < 2; ++i) ASSERT_EQ(failFrom(direct, "10.0.0." + std::to_string(i)), 200);
    EXPECT_EQ(failFrom(direct, "10.0.0.9"), 429) << "a forged header changes nothing";
}

}  // namespace
}  // namespace arm
