// The listeners against hostile and slow clients, over real sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "raw_client.h"
#include "test_server.h"

namespace arm {
namespace {

using namespace std::chrono_literals;

using test::RawClient;
using test::statusOf;

std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

const std::string kCredentials = "Authorization: Basic dmF6dXY6UGVsbWF6dTYwNCE4MQ==\r\n";

TEST(Transport, ATricklingHeadIsCutAtItsDeadlineWhileOthersAreServed) {
    test::TestServer server([](server::Settings& s) { s.headSeconds = 2; });
    RawClient slow(server.dataPort());
    ASSERT_TRUE(slow.connected());
    auto trickle = std::async(std::launch::async, [&] {
        const std::string head = "POST /datasnap/open HTTP/1.1\r\nHost: x\r\n";
        const auto started = std::chrono::steady_clock::now();
        for (char c : head) {
            if (!slow.send(std::string(1, c))) break;
            std::this_thread::sleep_for(300ms);
        }
        return std::chrono::steady_clock::now() - started;
    });
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(server.open("Qarea", nlohmann::json::object()).status, 200) << "served meanwhile";
    EXPECT_EQ(slow.receiveAll(), "") << "cut without an answer";
    EXPECT_LT(trickle.get(), 10s) << "the trickle was stopped long before its head was whole";
}

TEST(Transport, AChunkedBodyOverTheLimitIs413AndIsNotKept) {
    test::TestServer server([](server::Settings& s) { s.maxBodyBytes = 64 * 1024; });
    RawClient client(server.dataPort());
    ASSERT_TRUE(client.send("POST /datasnap/open HTTP/1.1\r\nHost: x\r\n" + kCredentials +
                            "Transfer-Encoding: chunked\r\n\r\n"));
    const std::size_t before = residentBytes();
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    std::size_t sent = 0;
    for (int i = 0; i < 1024 && client.send(chunk); ++i) sent += 0x10000;  // up to 64 MiB
    const std::string reply = client.receiveAll();
    EXPECT_EQ(statusOf(reply), 413) << reply.substr(0, 200);
    EXPECT_NE(reply.find("Запрос слишком велик"), std::string::npos);
    EXPECT_LT(sent, 32u * 1024 * 1024) << "the server stopped reading at its limit";
    EXPECT_LT(residentBytes(), before + 16 * 1024 * 1024);
    EXPECT_EQ(server.open("Qarea", nlohmann::json::object()).status, 200);
}

TEST(Transport, NoCredentialsNoBody) {
    test::TestServer server;
    RawClient client(server.dataPort());
    ASSERT_TRUE(client.send("POST /datasnap/open HTTP/1.1\r\nHost: x\r\nContent-Length: "
                            "1073741824\r\n\r\n"));
    const std::string reply = client.receiveAll();
    EXPECT_EQ(statusOf(reply), 401) << "refused on the head, before a byte of the body";
}

// A body at a slow but fair rate passes; one below the minimum rate is cut.
TEST(Transport, SlowButFairBodiesPassTricklesAreCut) {
    test::TestServer server([](server::Settings& s) {
        s.bodyGraceSeconds = 1;
        s.minBodyBytesPerSecond = 500;
    });
    const std::string body = R"({"dataset":"Qarea","params":{}})" + std::string(2500, ' ');
    const auto sendAt = [&](std::size_t bytesPerStep) {
        RawClient client(server.dataPort());
        // One request per connection: the reply is followed by the close, not by the idle wait.
        client.send("POST /datasnap/open HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                    kCredentials + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
        // At most 3 s of sending: long enough to pass the grace and be rated.
        for (std::size_t at = 0; at < body.size() && at < 30 * bytesPerStep; at += bytesPerStep) {
            if (!client.send(body.substr(at, bytesPerStep))) break;
            std::this_thread::sleep_for(100ms);
        }
        return statusOf(client.receiveAll());
    };
    EXPECT_EQ(sendAt(150), 200) << "1,500 bytes/s for under 2 s";
    EXPECT_EQ(sendAt(5), 0) << "50 bytes/s: cut";
}

// Logins beyond the bcrypt pool and its queue are refused at once; other requests go on.
TEST(Transport, AFullBcryptQueueAnswers503WhileOtherRequestsAreServed) {
    test::TestServer server([](server::Settings& s) {
        s.bcryptThreads = 1;
        s.bcryptQueue = 1;
    });
    std::vector<std::future<test::Reply>> logins;
    for (int i = 0; i < 8; ++i)
        logins.push_back(std::async(std::launch::async, [&] {
            return server.post("login", {{"login", "ivanov@demo.arm"}, {"password", "Ivanov2026"}});
        }));
    EXPECT_EQ(server.open("Qarea", nlohmann::json::object()).status, 200);
    int refused = 0, served = 0;
    for (auto& login : logins) {
        const auto reply = login.get();
        if (reply.status == 503) {
            ++refused;
            EXPECT_EQ(reply.body["error"], "Сервер перегружен, повторите вход через минуту");
        } else {
            EXPECT_EQ(reply.status, 200) << reply.raw;
            ++served;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GE(served, 2);
    EXPECT_EQ(server.post("login", {{"login", "ivanov@demo.arm"}, {"password", "Ivanov2026"}}).status,
              200)
        << "a retry succeeds";
}

TEST(Transport, NoFreeDatabaseConnectionIs503) {
    test::TestServer server([](server::Settings& s) {
        s.dbPoolSize = 1;
        s.dbWaitSeconds = 1;
    });
    auto held = server.services().pool.borrow();
    const auto reply = server.open("Qarea", nlohmann::json::object());
    EXPECT_EQ(reply.status, 503) << reply.raw;
}

TEST(Transport, ConnectionsOverTheCapPerAddressAreRefused) {
    test::TestServer server([](server::Settings& s) { s.maxConnectionsPerAddress = 3; });
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 3; ++i) idle.push_back(std::make_unique<RawClient>(server.dataPort()));
    std::this_thread::sleep_for(200ms);
    RawClient fourth(server.dataPort());
    const std::string reply = fourth.receiveAll();
    EXPECT_EQ(statusOf(reply), 503);
    EXPECT_NE(reply.find("Сервер перегружен"), std::string::npos);
    idle.clear();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(server.open("Qarea", nlohmann::json::object()).status, 200);
}

}  // namespace
}  // namespace arm
