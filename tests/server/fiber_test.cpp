// Handlers on fibers: waits that give the I/O thread back, and what a fiber keeps of its own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/steady_timer.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "database.h"
#include "fiber.h"
#include "http/listener.h"
#include "http/socket_readiness.h"
#include "raw_client.h"
#include "test_database.h"

namespace arm {
namespace {

using namespace std::chrono_literals;

// An exception being handled belongs to the fiber that caught it: one that waits inside its catch
// block and goes on on another thread, after another fiber did the same, rethrows its own.
TEST(Fiber, AWaitInsideACatchKeepsItsOwnException) {
    std::string seen[2];
    std::vector<std::unique_ptr<server::Fiber>> fibers;
    for (int i = 0; i < 2; ++i) {
        fibers.push_back(std::make_unique<server::Fiber>([&, i] {
            try {
                throw std::runtime_error(i == 0 ? "first" : "second");
            } catch (...) {
                fibers[i]->suspend();
                try {
                    throw;
                } catch (const std::runtime_error& e) {
                    seen[i] = e.what();
                }
            }
        }));
    }
    EXPECT_FALSE(fibers[0]->resume());
    EXPECT_FALSE(fibers[1]->resume());
    std::thread([&] { EXPECT_TRUE(fibers[0]->resume()); }).join();
    EXPECT_TRUE(fibers[1]->resume());
    EXPECT_EQ(seen[0], "first");
    EXPECT_EQ(seen[1], "second");
    EXPECT_EQ(std::uncaught_exceptions(), 0);
}

std::future<int> get(const server::Listener& listener, const std::string& path) {
    return std::async(std::launch::async, [port = listener.port(), path] {
        return test::statusOf(test::exchange(
            port, "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    });
}

// Two I/O threads and one worker: handlers waiting for their statements hold no thread, so more
// statements are under way at once than there are threads, and a request with no statement is
// answered meanwhile.
TEST(Fibers, HandlersWaitingForTheDatabaseHoldNoThread) {
    test::TestDatabase database;
    db::Pool pool(database.config(), 8);
    server::ListenerLimits limits;
    limits.ioThreads = 2;
    limits.workerThreads = 1;
    limits.fiberHandlers = 8;
    server::Listener listener("", "", limits);
    std::atomic<int> underWay{0}, most{0};
    listener.route("GET", "/slow",
                   [&](const server::Request&, server::Response& res, server::Note&) {
                       auto connection = pool.borrow();
                       const int now = ++underWay;
                       int seen = most.load();
                       while (seen < now && !most.compare_exchange_weak(seen, now)) {
                       }
                       connection->run("SELECT SLEEP(2)");
                       --underWay;
                       res.setContent("{}", "application/json");
                   });
    ASSERT_TRUE(listener.bind("127.0.0.1", 0));
    std::thread serving([&] { listener.run(); });
    std::vector<std::future<int>> replies;
    for (int i = 0; i < 6; ++i) replies.push_back(get(listener, "/slow"));
    for (int i = 0; i < 150 && underWay < 6; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(get(listener, "/nowhere").get(), 404);
    for (auto& reply : replies) EXPECT_EQ(reply.get(), 200);
    EXPECT_GE(most, 4);  // more than the two I/O threads and the worker together
    listener.stop();
    serving.join();
}

// A database that takes the connection and never answers: the handler's wait ends at the
// connection's time limit with a failure told to the client, and the thread serves others
// meanwhile.
TEST(Fibers, ADatabaseThatNeverAnswersFailsTheRequestInTime) {
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    db::Config config = test::testInstance();
    config.port = ntohs(address.sin_port);
    config.connectTimeoutSeconds = 1;
    config.timeoutSeconds = 1;
    db::Pool pool(config, 4);
    server::ListenerLimits limits;
    limits.ioThreads = 2;
    limits.workerThreads = 1;
    server::Listener listener("", "", limits);
    listener.route("GET", "/data",
                   [&](const server::Request&, server::Response& res, server::Note&) {
                       pool.borrow()->run("SELECT 1");
                       res.setContent("{}", "application/json");
                   });
    ASSERT_TRUE(listener.bind("127.0.0.1", 0));
    std::thread serving([&] { listener.run(); });
    const auto asked = std::chrono::steady_clock::now();
    auto reply = get(listener, "/data");
    EXPECT_EQ(get(listener, "/nowhere").get(), 404);
    const int status = reply.get();
    EXPECT_GE(status, 500) << status;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 20s);
    listener.stop();
    serving.join();
    ::close(silent);
}

// A database socket's waits on its own reactor registration, on a pair of sockets: `mine` is
// the connector's, `peer` the database's.
class SocketReadinessTest : public ::testing::Test {
  protected:
    SocketReadinessTest() {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        mine = pair[0];
        peer = pair[1];
        ::fcntl(mine, F_SETFL, O_NONBLOCK);
        ::fcntl(peer, F_SETFL, O_NONBLOCK);
        readiness.emplace(io, mine);
    }
    ~SocketReadinessTest() override {
        readiness.reset();
        ::close(mine);
        ::close(peer);
    }
    // Starts a wait; ended() then says how it ended, once it has.
    void wait(bool write) {
        ended.reset();
        readiness->wait(
            write,
            [](void* self, bool, boost::system::error_code ec) {
                static_cast<SocketReadinessTest*>(self)->ended = ec;
            },
            this);
    }
    void runFor(std::chrono::milliseconds time) {
        io.restart();
        io.run_for(time);
    }
    // What the connector does: reads until nothing is there.
    std::size_t readDry() {
        char buffer[4096];
        std::size_t total = 0;
        for (ssize_t n; (n = ::read(mine, buffer, sizeof buffer)) > 0;)
            total += static_cast<std::size_t>(n);
        return total;
    }

    boost::asio::io_context io{1};
    int mine = -1, peer = -1;
    std::optional<server::SocketReadiness> readiness;
    std::optional<boost::system::error_code> ended;
};

// A read wait may end early (the connector's read then finds nothing and it waits again) but
// never late: not when the answer comes during the wait, nor when it came between the read that
// found nothing and the wait, after the reactor had seen it with no wait under way.
TEST_F(SocketReadinessTest, AReadWaitMayEndEarlyButNeverLate) {
    EXPECT_EQ(readDry(), 0u);
    wait(false);
    runFor(100ms);
    if (ended) {  // early: the first wait after the registration
        EXPECT_EQ(readDry(), 0u);
        wait(false);
        runFor(300ms);
    }
    EXPECT_FALSE(ended) << "ended with nothing to read";
    ASSERT_EQ(::write(peer, "answer", 6), 6);
    runFor(2s);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(*ended);
    EXPECT_EQ(readDry(), 6u);

    // The next answer is seen by the reactor before the connector waits for it.
    boost::asio::steady_timer timer(io, 50ms);
    timer.async_wait([](boost::system::error_code) {});
    ASSERT_EQ(::write(peer, "second", 6), 6);
    runFor(1s);
    wait(false);
    runFor(2s);
    ASSERT_TRUE(ended) << "an answer that came before the wait was missed";
    EXPECT_EQ(readDry(), 6u);
}

// A write wait ends only once the socket takes more; a cancelled wait ends as cancelled.
TEST_F(SocketReadinessTest, AWriteWaitEndsWhenWritableAndCancelEndsAWait) {
    const std::string block(65536, 'x');
    while (::write(mine, block.data(), block.size()) > 0) {
    }
    wait(true);
    runFor(300ms);
    EXPECT_FALSE(ended) << "ended with a full send buffer";
    char buffer[65536];
    while (::read(peer, buffer, sizeof buffer) > 0) {
    }
    runFor(2s);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(*ended);

    EXPECT_EQ(readDry(), 0u);
    wait(false);
    runFor(100ms);
    if (ended) wait(false);
    readiness->cancel();
    runFor(1s);
    ASSERT_TRUE(ended);
    EXPECT_EQ(*ended, boost::asio::error::operation_aborted);
}

}  // namespace
}  // namespace arm
