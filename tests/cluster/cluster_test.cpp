// Two arm-server processes on two nodes of a three-node MariaDB Galera cluster on loopback
// (scripts/galera, started by the suite): what one node commits holds on the other, concurrent
// writes split over the nodes end in one success and clear refusals, never 500, and a node's
// loss leaves the other server serving.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "migrations.h"
#include "server_process.h"
#include "sessions.h"
#include "smtp_fixture.h"
#include "test_database.h"

namespace arm {
namespace {

using nlohmann::json;
using test::ServerProcess;

const std::string kCluster = std::string(ARM_BINARY_DIR) + "/galera";

db::Config node(int n, const std::string& database = "cluster") {
    std::ifstream in(kCluster + "/node" + std::to_string(n) + "/port");
    unsigned port = 0;
    in >> port;
    db::Config config;
    config.port = port;
    config.user = "arm";
    config.password = "arm-demo";
    config.database = database;
    // The test's own reads wait for the cluster's latest commit: a node applies the others'
    // commits a moment later, one by one, and two reads without the wait may see a save on one
    // table and not yet on the next.
    config.syncWait = 1;
    return config;
}

// scripts/galera kill|join on node n of the suite's cluster.
int galera(const std::string& verb, int n) {
    return std::system((std::string(ARM_SOURCE_DIR) + "/scripts/galera " + verb + " " + kCluster +
                        " " + std::to_string(n) + " >/dev/null 2>&1")
                           .c_str());
}

// arm-server on node n's database with more settings as ARM_* variables and the arguments;
// its exit code and what it printed.
std::pair<int, std::string> armServer(int n, const std::string& database,
                                      const std::string& environment,
                                      const std::string& arguments) {
    const std::string command =
        "ARM_DB_HOST=127.0.0.1 ARM_DB_PORT=" + std::to_string(node(n).port) +
        " ARM_DB_USER=arm ARM_DB_PASSWORD=arm-demo ARM_DB_NAME=" + database +
        " ARM_MIGRATIONS_DIR=" ARM_SOURCE_DIR "/db/migrations " + environment +
        " " ARM_SERVER_PROGRAM " " + arguments;
    return test::runCommand(command);
}

std::string settingsOf(const server::MailSettings& mail) {
    return "smtp_host = " + mail.host + "\nsmtp_port = " + std::to_string(mail.port) +
           "\nsmtp_user = " + mail.user + "\nsmtp_password = " + mail.password +
           "\nsmtp_ca_file = " + mail.caFile + "\n";
}

// Status of a reply, 0 when none came.
int status(const httplib::Result& reply) {
    return reply ? reply->status : 0;
}

class Cluster : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        smtp_ = new test::SmtpServer;
        const std::string settings =
            "failed_logins_per_login = 3\ndb_sync_wait = 1\n" + settingsOf(smtp_->settings());
        a_ = new ServerProcess(node(1), "cluster-a", settings);
        b_ = new ServerProcess(node(2), "cluster-b", settings);
    }
    static void TearDownTestSuite() {
        delete a_;
        delete b_;
        delete smtp_;
    }

    ServerProcess& a = *a_;
    ServerProcess& b = *b_;
    // Arranges and checks data on the node no server uses; its reads wait until the node has
    // applied what the others committed: on a busy machine a check could read rows as they were.
    db::Connection third{node(3)};
    Cluster() { third.run("SET SESSION wsrep_sync_wait = 1"); }

    std::string login(ServerProcess& server, const std::string& who, const std::string& password) {
        const auto reply = server.post("login", {{"login", who}, {"password", password}});
        EXPECT_EQ(status(reply), 200);
        return reply ? json::parse(reply->body).value("token", "") : "";
    }
    std::int64_t scalar(const std::string& sql) {
        return std::get<std::int64_t>(third.run(sql).rows.at(0).at(0));
    }
    // A session of the pupil, made without a login (no bcrypt).
    std::string sessionOf(int pupil) {
        const std::string token = server::randomHex(32);
        third.run(
            "INSERT INTO gor_sessions (tokenHash, userID, created, lastSeen) VALUES (?, ?, NOW(), "
            "NOW())",
            {server::sha256Hex(token), std::int64_t{pupil}});
        return token;
    }
    // The pupil's applications of the active period, and the olympiads of his mentor rows.
    std::pair<std::string, std::string> applicationsOf(int pupil) {
        const auto list = [&](const std::string& table, const std::string& user) {
            const auto value =
                third
                    .run(
                        "SELECT IFNULL(group_concat(educationListID ORDER BY educationListID), '') "
                        "FROM " +
                            table + " WHERE " + user + "=? AND periodsID=7",
                        {std::int64_t{pupil}})
                    .rows.at(0)
                    .at(0);
            return std::get<std::string>(value);
        };
        return {list("gor_userseducation", "usersID"), list("gor_usersmentor", "UsersID")};
    }

  private:
    static inline test::SmtpServer* smtp_ = nullptr;
    static inline ServerProcess* a_ = nullptr;
    static inline ServerProcess* b_ = nullptr;
};

// What a request on one node wrote, the next request on the other reads (db_sync_wait = 1).
TEST_F(Cluster, SessionsAndLogoutHoldAcrossNodes) {
    const json own = {{"dataset", "GeneralData"}, {"params", {{"id", 1204}}}};
    for (int round = 0; round < 20; ++round) {
        const std::string token = login(a, "ivanov@demo.arm", "Ivanov2026");
        ASSERT_EQ(status(b.post("open", own, token)), 200) << round;
        ASSERT_EQ(status(b.post("logout", json::object(), token)), 200) << round;
        const auto after = a.post("open", own, token);
        ASSERT_EQ(status(after), 403) << "round " << round << ": a logout on B ends it on A";
    }
}

TEST_F(Cluster, TheLoginLimitCountsOnEveryNode) {
    const json wrong = {{"login", "petrova@demo.arm"}, {"password", "wrong"}};
    for (auto* server : {&a, &b, &a}) ASSERT_EQ(status(server->post("login", wrong)), 200);
    EXPECT_EQ(status(b.post("login", wrong)), 429);
    EXPECT_EQ(status(a.post("login", {{"login", "petrova@demo.arm"}, {"password", "Petrova2026"}})),
              429);
    third.run("DELETE FROM gor_loginfailures");
}

// One code, six registrations at once, three on each node: one account.
TEST_F(Cluster, AOneTimeCodeIsUsedOnce) {
    const std::string email = "twin@demo.arm", code = "314159";
    third.run(
        "INSERT INTO gor_confirmcodes (email, codeHash, created, expires) VALUES (?, ?, NOW(), "
        "NOW() + INTERVAL 1 HOUR)",
        {email, server::sha256Hex(email + "\n" + code)});
    const json registration = {
        {"areaID", 1},    {"schoolID", 101},          {"surname", "Близнецова"},
        {"name", "Анна"}, {"patronymic", "Петровна"}, {"phone", "(+7)          "},
        {"login", email}, {"password", "Secret1"},    {"code", code}};
    std::vector<std::future<int>> replies;
    for (int i = 0; i < 6; ++i)
        replies.push_back(std::async(std::launch::async, [&, i] {
            return status((i % 2 ? b : a).post("register", registration));
        }));
    std::map<int, int> statuses;
    for (auto& r : replies) ++statuses[r.get()];
    EXPECT_EQ(statuses[200], 1);
    EXPECT_EQ(statuses[409], 5);
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_users WHERE email='twin@demo.arm'"), 1);
}

// One answer per question: six at once over both nodes, one stored, the rest 409.
TEST_F(Cluster, OneAnswerPerQuestion) {
    const std::string onA = login(a, "petrova@demo.arm", "Petrova2026");
    const std::string onB = login(b, "petrova@demo.arm", "Petrova2026");
    ASSERT_EQ(status(a.post(
                  "open", {{"dataset", "Questions"}, {"params", {{"IdThemeLearning", 901}}}}, onA)),
              200);
    const std::string chosen = std::to_string(
        scalar("SELECT Id FROM gor_answers WHERE idQuestion=9011 AND rightAnswer=1"));
    const json answer = {{"dataset", "AnswerIns"},
                         {"params",
                          {{"idtheme", 901},
                           {"idtheme1", 901},
                           {"idQuestion", 9011},
                           {"userID", 1205},
                           {"estimate", 5},
                           {"chosen", chosen}}}};
    std::vector<std::future<int>> replies;
    for (int i = 0; i < 6; ++i)
        replies.push_back(std::async(std::launch::async, [&, i] {
            return status(i % 2 ? b.post("execute", answer, onB) : a.post("execute", answer, onA));
        }));
    std::map<int, int> statuses;
    for (auto& r : replies) ++statuses[r.get()];
    EXPECT_EQ(statuses[200], 1);
    EXPECT_EQ(statuses[409], 5);
    EXPECT_EQ(scalar("SELECT count(*) FROM gor_resulttest WHERE userId=1205 AND idQuestion=9011"),
              1);
}

// Seven pupils saving their applications over and over, on both nodes at once: no save fails.
TEST_F(Cluster, ConcurrentApplicationSavesAllSucceed) {
    const std::vector<int> pupils = {1001, 1002, 1003, 1004, 1005, 1204, 1205};
    std::vector<std::string> tokens;
    for (int pupil : pupils) tokens.push_back(sessionOf(pupil));
    std::mutex mutex;
    std::map<int, int> statuses;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < pupils.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 15; ++round) {
                const json save = {{"dataset", "applicationSave"},
                                   {"params",
                                    {{"usersID", pupils[i]},
                                     {"educationListIDs", round % 2 ? "30,31,35" : "35,30"}}}};
                const int s = status(((i + round) % 2 ? b : a).post("execute", save, tokens[i]));
                std::lock_guard lock(mutex);
                ++statuses[s];
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(statuses[200], static_cast<int>(pupils.size() * 15))
        << "statuses: " << json(statuses).dump();
    for (int pupil : pupils)
        EXPECT_EQ(applicationsOf(pupil), (std::pair<std::string, std::string>("30,35", "30,35")))
            << "pupil " << pupil << ": his last save, mentors with it";
}

// Two saves of one pupil at once, one on each node: the stored list is one of those sent (one
// that succeeded), with its mentor rows; a save that lost every retry to the other asks to be
// repeated, never 500.
TEST_F(Cluster, TwoSavesOfOnePupilOnTwoNodesLeaveOneListWhole) {
    const std::string token = sessionOf(1001);
    const auto save = [&](ServerProcess& server, const char* ids) {
        const json body = {{"dataset", "applicationSave"},
                           {"params", {{"usersID", 1001}, {"educationListIDs", ids}}}};
        return status(server.post("execute", body, token));
    };
    std::map<int, int> statuses;
    for (int round = 0; round < 40; ++round) {
        ASSERT_EQ(save(a, "30,33"), 200);
        auto onA = std::async(std::launch::async, save, std::ref(a), "30,31,35");
        auto onB = std::async(std::launch::async, save, std::ref(b), "31,34");
        const int fromA = onA.get(), fromB = onB.get();
        ++statuses[fromA];
        ++statuses[fromB];
        const auto [applications, mentors] = applicationsOf(1001);
        EXPECT_TRUE((applications == "30,31,35" && fromA == 200) ||
                    (applications == "31,34" && fromB == 200))
            << "round " << round << ": " << applications << " after " << fromA << ", " << fromB;
        EXPECT_EQ(mentors, applications) << "round " << round;
    }
    EXPECT_EQ(statuses[200] + statuses[503], 80) << json(statuses).dump();
}

// Sessions read on one node what another wrote only with db_sync_wait = 1: a server on a
// cluster node without it says so at start.
TEST_F(Cluster, AServerOnANodeWithoutSyncWaitWarns) {
    for (const char* syncWait : {"0", "1"}) {
        const auto [code, output] =
            armServer(1, "cluster",
                      std::string("ARM_DB_SYNC_WAIT=") + syncWait + " ARM_DATA_HOST=192.0.2.1", "");
        EXPECT_NE(output.find("cannot assign requested address"), std::string::npos) << output;
        EXPECT_EQ(output.find("db_sync_wait = 1") != std::string::npos,
                  syncWait == std::string("0"))
            << "db_sync_wait = " << syncWait << ": " << output;
    }
}

// Two upgrades started at once on two nodes apply each migration once.
TEST_F(Cluster, TwoMigrationsAtOnceApplyEachOnce) {
    db::Connection root(node(1, ""));
    root.run("DROP DATABASE IF EXISTS cluster_upgrade");
    root.run("CREATE DATABASE cluster_upgrade CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    {
        db::Connection fresh(node(1, "cluster_upgrade"));
        std::ifstream in(std::string(ARM_SOURCE_DIR) + "/db/migrations/0001_first_schema.sql");
        fresh.runScript(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    const auto migrate = [](int n) {
        return armServer(n, "cluster_upgrade", "", "--migrate").first;
    };
    auto first = std::async(std::launch::async, migrate, 1);
    auto second = std::async(std::launch::async, migrate, 2);
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(second.get(), 0);
    db::Connection check(node(3, "cluster_upgrade"));
    const auto recorded =
        check.run("SELECT number, COUNT(*) FROM arm_migrations GROUP BY number").rows;
    EXPECT_EQ(recorded.size(), server::listMigrations(ARM_SOURCE_DIR "/db/migrations").size());
    for (const auto& row : recorded) EXPECT_EQ(row[1], db::Value{std::int64_t{1}});
    root.run("DROP DATABASE cluster_upgrade");
}

// A node that cannot serve (it rejects queries, as one out of the primary component or not yet
// joined does: 1047) is answered 503 with Retry-After, never 500; it serves again once the node
// does.
TEST_F(Cluster, ANodeThatCannotServeIsA503NotA500) {
    const json areas = {{"dataset", "Qarea"}, {"params", json::object()}};
    db::Connection root(node(2, ""));
    root.run("SET GLOBAL wsrep_reject_queries = ALL");
    const auto refused = b.post("open", areas);
    root.run("SET GLOBAL wsrep_reject_queries = NONE");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503) << refused->body;
    EXPECT_EQ(refused->get_header_value("Retry-After"), "1");
    EXPECT_EQ(status(b.post("open", areas)), 200);
}

// A node cut off from the other two (out of the primary component) is told as such: its server
// answers 503 "База данных недоступна", never a conflict and never 500, while the other node's
// server serves on; once the node is back its server serves again.
TEST_F(Cluster, AnIsolatedNodeIsToldAsSuchNeverAConflict) {
    const json areas = {{"dataset", "Qarea"}, {"params", json::object()}};
    db::Connection root(node(2, ""));
    const auto ready = [&] {
        const auto rows = root.run("SHOW STATUS LIKE 'wsrep_ready'").rows;
        return !rows.empty() && std::get<std::string>(rows[0][1]) == "ON";
    };
    root.run("SET GLOBAL wsrep_provider_options='gmcast.isolate=1'");
    // The node comes back whatever the checks below find: the tests after this one need it.
    struct Rejoin {
        db::Connection& root;
        ~Rejoin() { root.run("SET GLOBAL wsrep_provider_options='gmcast.isolate=0'"); }
    } rejoin{root};
    for (int i = 0; i < 150 && ready(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_FALSE(ready()) << "the node did not leave the primary component";
    const std::string token = sessionOf(1204);
    for (const json& call : {areas, json{{"dataset", "GeneralData"}, {"params", {{"id", 1204}}}}}) {
        const auto refused = b.post("open", call, token);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 503) << refused->body;
        EXPECT_NE(refused->body.find("База данных недоступна"), std::string::npos) << refused->body;
    }
    EXPECT_EQ(status(a.post("open", areas)), 200) << "the other two nodes serve on";
    root.run("SET GLOBAL wsrep_provider_options='gmcast.isolate=0'");
    for (int i = 0; i < 300 && !ready(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(ready()) << "the node did not come back";
    EXPECT_EQ(status(b.post("open", areas)), 200);
}

// A server that knows the cluster's other nodes, under a steady load of reads and saves of six
// pupils while its own node is cut off and comes back, then the node it moved to is killed and
// rejoins (node 1; the server on it finds it again): every request is answered 200, and every
// pupil's last save is what is stored.
TEST_F(Cluster, ANodeCutOffOrKilledIsFeltByNoPupilOfAServerThatKnowsTheOthers) {
    const auto other = [](int n) { return "127.0.0.1:" + std::to_string(node(n).port); };
    ServerProcess c(node(2), "cluster-c",
                    "db_sync_wait = 1\ndb_other_nodes = " + other(1) + ", " + other(3) + "\n");
    const std::vector<int> pupils = {1001, 1002, 1003, 1004, 1005, 1205};
    std::vector<std::string> tokens;
    for (int pupil : pupils) tokens.push_back(sessionOf(pupil));
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::map<int, int> statuses;
    std::vector<std::string> failures;
    std::vector<std::string> lastSaved(pupils.size());
    std::vector<std::thread> load;
    for (std::size_t i = 0; i < pupils.size(); ++i)
        load.emplace_back([&, i] {
            for (int round = 0; !stop; ++round) {
                const std::string list = round % 2 ? "30,31,35" : "35,30";
                const json calls[] = {
                    {{"dataset", "Qarea"}, {"params", json::object()}},
                    {{"dataset", "GeneralData"}, {"params", {{"id", pupils[i]}}}},
                    {{"dataset", "applicationSave"},
                     {"params", {{"usersID", pupils[i]}, {"educationListIDs", list}}}},
                };
                const json& call = calls[round % 3];
                const auto reply = c.post(round % 3 == 2 ? "execute" : "open", call, tokens[i]);
                std::lock_guard lock(mutex);
                ++statuses[status(reply)];
                if (status(reply) != 200)
                    failures.push_back(call["dataset"].get<std::string>() + ": " +
                                       (reply ? reply->body : std::string("no reply")));
                else if (round % 3 == 2)
                    lastSaved[i] = list == "35,30" ? "30,35" : list;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    db::Connection root(node(2, ""));
    const auto ready = [&] {
        try {
            const auto rows = root.run("SHOW STATUS LIKE 'wsrep_ready'").rows;
            return !rows.empty() && std::get<std::string>(rows[0][1]) == "ON";
        } catch (const db::Error&) {
            return false;
        }
    };
    const auto waitFor = [](const std::function<bool()>& done, int seconds) {
        for (int i = 0; i < seconds * 10 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return done();
    };
    std::this_thread::sleep_for(std::chrono::seconds(1));
    root.run("SET GLOBAL wsrep_provider_options='gmcast.isolate=1'");
    const bool left = waitFor([&] { return !ready(); }, 15);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    root.run("SET GLOBAL wsrep_provider_options='gmcast.isolate=0'");
    const bool back = waitFor(ready, 30);
    // The server has moved to node 1 meanwhile: that is the one killed.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const bool killed = galera("kill", 1) == 0;
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const bool rejoined = galera("join", 1) == 0;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    stop = true;
    for (auto& t : load) t.join();
    EXPECT_TRUE(left && back && killed && rejoined) << left << back << killed << rejoined;
    EXPECT_GT(statuses[200], 300) << json(statuses).dump();
    EXPECT_EQ(statuses.size(), 1u) << "statuses: " << json(statuses).dump() << "\n"
                                   << (failures.empty() ? "" : failures.front());
    for (std::size_t i = 0; i < pupils.size(); ++i)
        EXPECT_EQ(applicationsOf(pupils[i]).first, lastSaved[i]) << "pupil " << pupils[i];
}

// A node lost: the server on the other node goes on serving; the node rejoins and its server
// serves again. Runs last: the cluster is left whole.
TEST_F(Cluster, ZANodeLostAndRejoined) {
    const json areas = {{"dataset", "Qarea"}, {"params", json::object()}};
    ASSERT_EQ(galera("kill", 2), 0);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(status(a.post("open", areas)), 200) << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const std::string token = login(a, "ivanov@demo.arm", "Ivanov2026");
    EXPECT_FALSE(token.empty()) << "logins go on while a node is lost";
    EXPECT_NE(status(b.post("open", areas)), 200) << "the server of the lost node cannot serve";
    ASSERT_EQ(galera("join", 2), 0);
    int served = 0;
    for (int i = 0; i < 40 && served != 200; ++i) {
        served = status(b.post("open", areas));
        if (served != 200) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(served, 200) << "its server serves again once the node has rejoined";
    EXPECT_EQ(
        status(b.post("open", {{"dataset", "GeneralData"}, {"params", {{"id", 1204}}}}, token)),
        200)
        << "a session made while the node was away";
}

}  // namespace
}  // namespace arm
