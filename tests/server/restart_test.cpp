// Stopping and restarting without failed requests: on SIGTERM a process refuses new
// connections, answers a next request on a kept one with its close, closes those still waiting
// after a last moment, finishes the requests under way (an upload too) for up to drain_seconds,
// then exits; a balancer sends a request whose connection
// was refused to the other process.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "raw_client.h"
#include "server_process.h"
#include "test_database.h"

namespace arm {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::RawClient;
using test::ServerProcess;

const json kIvanov = {{"login", "ivanov@demo.arm"}, {"password", "Ivanov2026"}};

// An appeal upload of ivanov's as it goes over the wire: its head and its body, to be sent in
// pieces.
struct AppealUpload {
    std::string head, body;
};

AppealUpload appealUpload(const std::string& token, std::size_t size) {
    const std::string body =
        "--b0undary\r\nContent-Disposition: form-data; name=\"attach\"; filename=\"a.docx\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        std::string(size, 'x') +
        "\r\n--b0undary\r\nContent-Disposition: form-data; name=\"newNameFile\"\r\n\r\n"
        "1204_7_35.docx\r\n--b0undary--\r\n";
    return {"POST /hostAppeal.php HTTP/1.1\r\nHost: x\r\nX-Session: " + token +
                "\r\nContent-Type: multipart/form-data; boundary=b0undary\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n",
            body};
}

std::string tokenOf(const httplib::Result& login) {
    return login && login->status == 200 ? json::parse(login->body).value("token", "") : "";
}

std::string appealsDir(const std::string& name) {
    return std::string(ARM_BINARY_DIR) + "/test-appeals/" + name;
}

TEST(Drain, FinishesWhatIsUnderWayRefusesNewConnectionsAndClosesIdleOnes) {
    test::TestDatabase database;
    const std::string name = "drain-" + std::to_string(::getpid());
    ServerProcess server(database.config(), name, "appeals_dir = " + appealsDir(name) + "\n");
    const std::string token = tokenOf(server.post("login", kIvanov));
    ASSERT_FALSE(token.empty());

    RawClient idle(server.port()), reused(server.port());
    for (RawClient* kept : {&idle, &reused}) {
        ASSERT_TRUE(kept->send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_GT(kept->receiveSome(4096), 0u) << "served, and kept alive";
    }
    RawClient uploading(server.docPort());
    const auto upload = appealUpload(token, 256 * 1024);
    const std::size_t half = upload.body.size() / 2;
    ASSERT_TRUE(uploading.send(upload.head + upload.body.substr(0, half)));

    ::kill(server.pid(), SIGTERM);
    // A request a balancer sends on a kept connection in the drain's first moment is answered,
    // and the connection closed after it; one that stays idle is closed without a reply.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(reused.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::string answered = reused.receiveAll();
    EXPECT_EQ(test::statusOf(answered), 200) << answered;
    EXPECT_NE(answered.find("Connection: close"), std::string::npos) << answered;
    EXPECT_EQ(idle.receiveAll(), "") << "the idle connection is closed without a reply";
    EXPECT_EQ(idle.state(), RawClient::State::Closed) << "closed, not reset";
    bool refused = false;
    for (int i = 0; i < 100 && !refused; ++i, std::this_thread::sleep_for(20ms))
        refused = !RawClient(server.port()).connected();
    EXPECT_TRUE(refused) << "new connections are refused (a balancer tries another process)";

    ASSERT_TRUE(uploading.send(upload.body.substr(half)));
    EXPECT_EQ(test::statusOf(uploading.receiveAll()), 200) << "the upload under way is finished";
    EXPECT_EQ(server.wait(), 0);
    EXPECT_EQ(database.run("SELECT count(*) FROM gor_appeal WHERE usersID=1204 AND educationID=35")
                  .rows.at(0)
                  .at(0),
              db::Value(std::int64_t{1}));
}

TEST(Drain, EndsAtTheDrainTimeWhateverIsStillUnderWay) {
    test::TestDatabase database;
    const std::string name = "drain-time-" + std::to_string(::getpid());
    ServerProcess server(database.config(), name,
                         "drain_seconds = 1\nappeals_dir = " + appealsDir(name) + "\n");
    const std::string token = tokenOf(server.post("login", kIvanov));
    RawClient uploading(server.docPort());
    const auto upload = appealUpload(token, 256 * 1024);
    ASSERT_TRUE(uploading.send(upload.head + upload.body.substr(0, 1000)));  // and no more

    const auto stopped = std::chrono::steady_clock::now();
    ::kill(server.pid(), SIGTERM);
    EXPECT_EQ(server.wait(), 0);
    // Well before the stalled body's own limit (a pause of body_grace_seconds, 10 s).
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 8s);
    EXPECT_EQ(test::statusOf(uploading.receiveAll()), 0) << "cut, never answered";
    EXPECT_EQ(database.run("SELECT count(*) FROM gor_appeal WHERE usersID=1204 AND educationID=35")
                  .rows.at(0)
                  .at(0),
              db::Value(std::int64_t{0}));
}

// What a balancer in front of the two does (nginx's proxy_next_upstream error): requests go to
// the processes in turn; one whose connection was refused, so that it never reached a process,
// goes to the other at once. A request that was sent is never sent again.
class Balancer {
  public:
    Balancer(ServerProcess& a, ServerProcess& b) : processes_{&a, &b} {}

    httplib::Result post(const std::string& path, const json& body, const std::string& token = "") {
        const unsigned first = next_++;
        for (unsigned i = 0;; ++i) {
            auto result = processes_[(first + i) % 2]->post(path, body, token);
            if (result || result.error() != httplib::Error::Connection || i == 1) return result;
            ++retried;
        }
    }
    std::atomic<int> retried{0};

  private:
    ServerProcess* processes_[2];
    std::atomic<unsigned> next_{0};
};

// Two processes behind a balancer under a steady load of logins, reads and answers, with an
// upload under way: each is stopped and started again in turn, 2 s apart, and no request fails.
TEST(RollingRestart, NoRequestFailsWhileEachProcessIsRestartedInTurn) {
    test::TestDatabase database;
    const std::string name = "rolling-" + std::to_string(::getpid());
    const std::string settings = "appeals_dir = " + appealsDir(name) + "\n";
    ServerProcess a(database.config(), name + "-a", settings),
        b(database.config(), name + "-b", settings);
    Balancer balancer(a, b);
    const auto choice = std::get<std::int64_t>(
        database.run("SELECT min(Id) FROM gor_answers WHERE idQuestion=9011").rows.at(0).at(0));

    std::atomic<bool> loading{true};
    std::atomic<int> logins{0}, reads{0}, answers{0};
    std::mutex mutex;
    std::vector<std::string> failures;
    const auto expect = [&](const httplib::Result& r, std::initializer_list<int> statuses,
                            const char* what) {
        const bool ok =
            r && std::find(statuses.begin(), statuses.end(), r->status) != statuses.end();
        if (!ok) {
            std::lock_guard lock(mutex);
            failures.push_back(
                std::string(what) + ": " +
                (r ? std::to_string(r->status) + " " + r->body : httplib::to_string(r.error())));
        }
        return ok;
    };
    std::vector<std::thread> load;
    for (int t = 0; t < 4; ++t)
        load.emplace_back([&] {
            const auto petrova = balancer.post(
                "login", {{"login", "petrova@demo.arm"}, {"password", "Petrova2026"}});
            if (!expect(petrova, {200}, "login")) return;
            const std::string token = tokenOf(petrova);
            expect(balancer.post("open",
                                 {{"dataset", "Questions"}, {"params", {{"IdThemeLearning", 901}}}},
                                 token),
                   {200}, "questions");
            for (int i = 0; loading; ++i) {
                if (i % 5 == 0 && expect(balancer.post("login", kIvanov), {200}, "login")) ++logins;
                if (expect(
                        balancer.post("open", {{"dataset", "Qarea"}, {"params", json::object()}}),
                        {200}, "read"))
                    ++reads;
                const json answer = {{"dataset", "AnswerIns"},
                                     {"params",
                                      {{"idtheme", 901},
                                       {"idtheme1", 901},
                                       {"idQuestion", 9011},
                                       {"userID", 1205},
                                       {"estimate", 5},
                                       {"chosen", std::to_string(choice)}}}};
                // The first one is stored; the others are refused as repeats, by the server.
                if (expect(balancer.post("execute", answer, token), {200, 409}, "answer"))
                    ++answers;
            }
        });

    // The upload is under way on the first process when it is told to stop.
    std::this_thread::sleep_for(1s);
    RawClient uploading(a.docPort());
    const auto upload = appealUpload(tokenOf(a.post("login", kIvanov)), 256 * 1024);
    const std::size_t half = upload.body.size() / 2;
    // No ASSERT from here on: the threads are joined whatever fails.
    EXPECT_TRUE(uploading.send(upload.head + upload.body.substr(0, half)));
    int exitA = -2, exitB = -2;
    std::thread restartA([&] {
        exitA = a.terminate();
        a.start();
    });
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(uploading.send(upload.body.substr(half)));
    EXPECT_EQ(test::statusOf(uploading.receiveAll()), 200) << "the upload under way is finished";
    restartA.join();
    std::this_thread::sleep_for(2s);
    exitB = b.terminate();
    b.start();
    std::this_thread::sleep_for(2s);
    loading = false;
    for (auto& t : load) t.join();

    EXPECT_EQ(exitA, 0);
    EXPECT_EQ(exitB, 0);
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
    EXPECT_GT(balancer.retried, 0) << "refused connections were sent to the other process";
    EXPECT_GT(logins, 0);
    EXPECT_GT(reads, 0);
    EXPECT_GT(answers, 0);
    std::cout << "rolling restart: " << logins << " logins, " << reads << " reads, " << answers
              << " answers, " << balancer.retried << " sent to the other process, "
              << failures.size() << " failed\n";
}

}  // namespace
}  // namespace arm
