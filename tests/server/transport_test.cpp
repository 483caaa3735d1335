// The listeners against hostile and slow clients, over real sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log.h"
#include "raw_client.h"
#include "server_process.h"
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

// The "error" text of a raw reply.
std::string errorOf(const std::string& reply) {
    const auto body = reply.find("\r\n\r\n");
    if (body == std::string::npos) return {};
    return nlohmann::json::parse(reply.substr(body + 4), nullptr, false).value("error", "");
}

// Russian words, with at most the protocol's own names ("HTTP", "Host", "(Content-Length)").
bool inRussian(std::string text) {
    text = std::regex_replace(text, std::regex(R"(\(?\b[A-Z][A-Za-z-]*\)?)"), "");
    return !text.empty() && !std::regex_search(text, std::regex("[A-Za-z]"));
}

// The value of a header of a raw reply's head, empty when it is not there.
std::string headerOf(const std::string& reply, const std::string& name) {
    const std::regex line("\r\n" + name + ": ([^\r]*)\r\n", std::regex::icase);
    std::smatch m;
    const std::string head = reply.substr(0, reply.find("\r\n\r\n") + 2);
    return std::regex_search(head, m, line) ? m[1].str() : std::string();
}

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
    ASSERT_TRUE(
        client.send("POST /datasnap/open HTTP/1.1\r\nHost: x\r\nContent-Length: "
                    "1073741824\r\n\r\n"));
    const std::string reply = client.receiveAll();
    EXPECT_EQ(statusOf(reply), 401) << "refused on the head, before a byte of the body";
}

// /health answers without credentials: 200 while the database serves with the current schema,
// else 503 with a short reason; each part (database, disk, mail) is said, and what is wrong with
// one that does not stop serving is a warning.
TEST(Transport, HealthSaysWhetherTheDatabaseServes) {
    test::TestServer server([](server::Settings& s) {
        s.migrationsDir = std::string(ARM_SOURCE_DIR) + "/db/migrations";
        s.dbPoolSize = 1;
        s.dbWaitSeconds = 1;
    });
    httplib::Client client("127.0.0.1", server.dataPort());
    const auto health = [&] {
        const auto reply = client.Get("/health");
        return std::make_pair(reply ? reply->status : 0,
                              reply ? nlohmann::json::parse(reply->body) : nlohmann::json());
    };
    auto [status, body] = health();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body["status"], "ok");
    for (const char* part : {"database", "disk", "mail"}) EXPECT_EQ(body[part], "ok") << part;
    EXPECT_FALSE(body.contains("warnings")) << body.dump();
    // A mail server that refused a message is said, and served with: codes fail, tests do not.
    server::countFailure(server::Failure::Mail);
    std::tie(status, body) = health();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body["mail"].get<std::string>().rfind("failing", 0), 0u) << body.dump();
    EXPECT_EQ(body["warnings"].size(), 1u) << body.dump();
    {
        auto held = server.services().pool.borrow();  // no connection to be had
        std::tie(status, body) = health();
        EXPECT_EQ(status, 503);
        EXPECT_EQ(body["error"], "База данных недоступна");
        EXPECT_EQ(body["status"], "unhealthy");
        EXPECT_EQ(body["database"].get<std::string>().rfind("unreachable", 0), 0u) << body.dump();
    }
    server.database.run("DELETE FROM arm_migrations ORDER BY number DESC LIMIT 1");
    std::tie(status, body) = health();
    EXPECT_EQ(status, 503);
    EXPECT_EQ(body["error"], "Схема базы данных не соответствует версии сервера");
}

// An upgrade that puts newer schema changes into the folder under a running process (its own
// restart failed, say) leaves that process healthy: it serves with the schema it started with,
// and a balancer that asks /health keeps it.
TEST(Transport, HealthJudgesTheSchemaByTheProgramsOwnMigrations) {
    namespace fs = std::filesystem;
    test::TestDatabase database;
    const fs::path folder = fs::path(ARM_BINARY_DIR) / ("migrations-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::copy(std::string(ARM_SOURCE_DIR) + "/db/migrations", folder);
    test::ServerProcess server(database.config(), "own-migrations-" + std::to_string(::getpid()),
                               "migrations_dir = " + folder.string() + "\n");
    httplib::Client client("127.0.0.1", server.port());
    ASSERT_EQ(client.Get("/health")->status, 200);
    std::ofstream(folder / "0099_a_later_release.sql") << "SELECT 1;\n";
    const auto reply = client.Get("/health");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200) << reply->body;
    fs::remove_all(folder);
}

// The small points of the protocol: a malformed chunk is answered, a 401 says how to log in, a
// method a path does not take is 405 with the ones it does, HEAD is GET without the body, and
// documents are never sniffed into another type.
TEST(Transport, ProtocolAnswers) {
    test::TestServer server;
    const std::string badChunk = test::exchange(
        server.dataPort(), "POST /datasnap/open HTTP/1.1\r\nHost: x\r\n" + kCredentials +
                               "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n");
    EXPECT_EQ(statusOf(badChunk), 400) << badChunk;
    EXPECT_EQ(errorOf(badChunk), "Неверный запрос: неверная часть тела (chunked)");
    EXPECT_EQ(headerOf(badChunk, "Connection"), "close");

    const std::string unauthorized =
        test::exchange(server.dataPort(),
                       "POST /datasnap/open HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
                       "Connection: close\r\n\r\n{}");
    EXPECT_EQ(statusOf(unauthorized), 401);
    EXPECT_EQ(headerOf(unauthorized, "WWW-Authenticate").rfind("Basic realm=", 0), 0u)
        << unauthorized;

    struct Case {
        int port;
        const char* request;
        int status;
        const char* allow;
    } cases[] = {
        {server.docPort(), "PUT /help4v3/index.htm", 405, "GET, HEAD"},
        {server.docPort(), "DELETE /help4v3/index.htm", 405, "GET, HEAD"},
        {server.docPort(), "POST /help4v3/index.htm", 405, "GET, HEAD"},
        {server.docPort(), "OPTIONS /", 405, "GET, HEAD"},
        {server.dataPort(), "GET /datasnap/open", 405, "POST"},
        {server.dataPort(), "HEAD /datasnap/login", 405, "POST"},
        {server.dataPort(), "GET /elsewhere", 404, ""},
    };
    for (const auto& c : cases) {
        const std::string reply = test::exchange(
            c.port, std::string(c.request) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(statusOf(reply), c.status) << c.request << ": " << reply.substr(0, 300);
        EXPECT_EQ(headerOf(reply, "Allow"), c.allow) << c.request;
    }

    const std::string page = "/help4v3/index.htm HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const std::string got = test::exchange(server.docPort(), "GET " + page);
    const std::string head = test::exchange(server.docPort(), "HEAD " + page);
    ASSERT_EQ(statusOf(got), 200) << got.substr(0, 300);
    EXPECT_EQ(statusOf(head), 200) << head;
    EXPECT_EQ(headerOf(head, "Content-Length"), headerOf(got, "Content-Length"));
    EXPECT_EQ(headerOf(head, "Content-Type"), headerOf(got, "Content-Type"));
    EXPECT_EQ(head.substr(head.find("\r\n\r\n") + 4), "") << "no body after the head";
    EXPECT_EQ(headerOf(got, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(server.open("Qarea", nlohmann::json::object()).status, 200) << "still serving";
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
        client.send(
            "POST /datasnap/open HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
            "Content-Type: application/json\r\n" +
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

// Logins that would wait for bcrypt beyond the limit are refused at once; other requests go on.
TEST(Transport, AFullBcryptQueueAnswers503WhileOtherRequestsAreServed) {
    test::TestServer server([](server::Settings& s) {
        s.bcryptThreads = 1;
        s.bcryptWaitSeconds = 0;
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
            // A queue of a few logins drains in a moment: the shortest wait is said.
            EXPECT_EQ(reply.body["error"], "Сервер перегружен, повторите вход через 5 с");
            EXPECT_EQ(reply.headers.find("Retry-After")->second, "5");
        } else {
            EXPECT_EQ(reply.status, 200) << reply.raw;
            ++served;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GE(served, 1);  // how many reach the one thread and its one place depends on timing
    EXPECT_EQ(
        server.post("login", {{"login", "ivanov@demo.arm"}, {"password", "Ivanov2026"}}).status,
        200)
        << "a retry succeeds";
}

// Logins waiting for bcrypt hold no worker: with two workers and three slow checks queued, other
// requests are answered while none of the logins is done.
TEST(Transport, LoginsWaitingForBcryptHoldNoWorker) {
    test::TestServer server([](server::Settings& s) {
        s.httpThreads = 2;
        s.bcryptThreads = 1;
        s.bcryptWaitSeconds = 600;
    });
    // Cost 14 instead of 10: each check takes about a second (the password no longer matches).
    server.database.run(
        "UPDATE gor_users SET password=REPLACE(password, '$2a$10$', '$2a$14$') WHERE id=1204");
    // The hashes run only on spare processor time: on a busy machine the logins may take long.
    const auto login = [&] {
        httplib::Client client("127.0.0.1", server.dataPort());
        client.set_basic_auth("vazuv", "Pelmazu604!81");
        client.set_read_timeout(120);
        const auto reply = client.Post("/datasnap/login",
                                       R"({"login": "ivanov@demo.arm", "password": "Ivanov2026"})",
                                       "application/json");
        return reply ? test::Reply{reply->status, nlohmann::json::parse(reply->body), reply->body}
                     : test::Reply{};
    };
    std::vector<std::future<test::Reply>> logins;
    for (int i = 0; i < 3; ++i) logins.push_back(std::async(std::launch::async, login));
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(server.open("Qarea", nlohmann::json::object()).status, 200);
    for (auto& pending : logins) EXPECT_EQ(pending.wait_for(0s), std::future_status::timeout);
    for (auto& pending : logins) {
        const auto reply = pending.get();
        EXPECT_EQ(reply.status, 200) << reply.raw;
        EXPECT_EQ(reply.body.value("userID", 0), -1);
    }
}

// A handler runs on the I/O thread that read its request only while another I/O thread stays
// free: with handlers stuck on one I/O thread and on the one worker, new connections go to the
// other I/O thread, which reads and answers, and the requests behind the stuck ones are answered
// once they come loose.
TEST(Transport, StuckHandlersLeaveAnIoThreadServing) {
    server::ListenerLimits limits;
    limits.ioThreads = 2;
    limits.workerThreads = 1;
    server::Listener listener("", "", limits);
    std::promise<void> loosen;
    const std::shared_future<void> loose = loosen.get_future().share();
    std::atomic<int> stuck{0};
    listener.route("GET", "/stuck",
                   [&](const server::Request&, server::Response& res, server::Note&) {
                       ++stuck;
                       loose.wait();
                       res.setContent("{}", "application/json");
                   });
    listener.route("GET", "/quick",
                   [](const server::Request&, server::Response& res, server::Note&) {
                       res.setContent("{}", "application/json");
                   });
    ASSERT_TRUE(listener.bind("127.0.0.1", 0));
    std::thread serving([&] { listener.run(); });
    const auto get = [&](const std::string& path) {
        return std::async(std::launch::async, [&listener, path] {
            return statusOf(test::exchange(
                listener.port(),
                "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        });
    };
    std::vector<std::future<int>> replies;
    for (int i = 0; i < 2; ++i) replies.push_back(get("/stuck"));
    for (int i = 0; i < 500 && stuck < 2; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(stuck, 2);
    replies.push_back(get("/quick"));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(get("/nowhere").get(), 404);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
    loosen.set_value();
    for (auto& reply : replies) EXPECT_EQ(reply.get(), 200);
    listener.stop();
    serving.join();
}

// The deadlines bind the client, never the handler: a handler slower than every limit is
// answered on its kept-alive connection; a next request after a pause longer than the head's
// time but within the idle limit is served; a connection left idle is reset at its limit.
TEST(Transport, DeadlinesBindTheClientNotTheHandler) {
    server::ListenerLimits limits;
    limits.headSeconds = 1;
    limits.bodyGraceSeconds = 1;
    limits.idleSeconds = 3;
    server::Listener listener("", "", limits);
    listener.route("GET", "/slow",
                   [](const server::Request&, server::Response& res, server::Note&) {
                       std::this_thread::sleep_for(2500ms);
                       res.setContent("{}", "application/json");
                   });
    listener.route("GET", "/quick",
                   [](const server::Request&, server::Response& res, server::Note&) {
                       res.setContent("{}", "application/json");
                   });
    ASSERT_TRUE(listener.bind("127.0.0.1", 0));
    std::thread serving([&] { listener.run(); });
    RawClient client(listener.port());
    const std::string head = " HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_TRUE(client.send("GET /slow" + head));
    EXPECT_GT(client.receiveSome(4096), 0u) << "the slow handler's reply";
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(client.send("GET /quick" + head));
    EXPECT_GT(client.receiveSome(4096), 0u) << "served after a pause within the idle limit";
    const auto idle = std::chrono::steady_clock::now();
    EXPECT_EQ(client.receiveSome(4096), 0u) << "closed at the idle limit";
    const auto waited = std::chrono::steady_clock::now() - idle;
    EXPECT_GE(waited, 2500ms);
    EXPECT_LT(waited, 6s);
    EXPECT_EQ(client.state(), RawClient::State::Reset);
    listener.stop();
    serving.join();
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

// A refused login is told the queue's own wait, in words and in Retry-After: the time the hashes
// queued at that moment take, not a fixed minute.
TEST(Transport, ARefusedLoginIsToldTheQueuesOwnWait) {
    constexpr double kLimitSeconds = 20;
    test::TestServer server([](server::Settings& s) {
        s.bcryptThreads = 1;
        s.bcryptWaitSeconds = kLimitSeconds;
    });
    auto& bcrypt = server.services().bcrypt;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bcrypt.submit([released] { released.wait(); }, "busy");
    std::this_thread::sleep_for(100ms);  // taken by the one thread
    // Queued hashes, each as long as the measured one, until the queue is full.
    try {
        for (;;) bcrypt.submit([released] { released.wait(); }, "busy");
    } catch (const server::ServiceError&) {
    }
    const auto reply =
        server.post("login", {{"login", "ivanov@demo.arm"}, {"password", "Ivanov2026"}});
    release.set_value();
    ASSERT_EQ(reply.status, 503) << reply.raw;
    const int after = std::stoi(reply.headers.find("Retry-After")->second);
    EXPECT_GE(after, kLimitSeconds);
    EXPECT_LE(after, kLimitSeconds + 2) << "one hash over the limit, rounded up";
    EXPECT_EQ(reply.body["error"],
              "Сервер перегружен, повторите вход через " + std::to_string(after) + " с");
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

// Heads that break the rules get a clear answer and the close (RFC 9112), on both listeners; a
// body of unknown length is refused rather than read as the next request.
TEST(Transport, MalformedHeadsAreAnsweredThenClosed) {
    test::TestServer server;
    const std::string get = "GET /a.pdf HTTP/1.1\r\nHost: x\r\n";
    const std::string post = "POST /datasnap/open HTTP/1.1\r\nHost: x\r\n" + kCredentials;
    // What follows a body of unknown length: it must never be served as a request of its own.
    const std::string smuggled = "0\r\n\r\nGET /help4v3/index.htm HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Case {
        const char* what;
        std::string head;
        int status;
    } cases[] = {
        {"a length that is no number", get + "Content-Length: abc\r\n\r\n", 400},
        {"a negative length", get + "Content-Length: -1\r\n\r\n", 400},
        {"a length of 20 digits", get + "Content-Length: 99999999999999999999\r\n\r\n", 400},
        {"two different lengths", get + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nxy", 400},
        {"a length beside chunked",
         post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n" + smuggled, 400},
        {"a coding other than a final chunked", post + "Transfer-Encoding: gzip\r\n\r\n" + smuggled,
         400},
        {"chunked, then another coding",
         post + "Transfer-Encoding: chunked, gzip\r\n\r\n" + smuggled, 400},
        {"a header line without a colon", get + "Broken header\r\n\r\n", 400},
        {"a method that is no token", "G@T /a.pdf HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"a version that is no number", "GET /a.pdf HTTP/x.y\r\nHost: x\r\n\r\n", 400},
        {"bare line feeds", "GET /a.pdf HTTP/1.1\nHost: x\n\n", 400},
        {"the HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 400},
        {"HTTP/1.1 without Host", "GET /a.pdf HTTP/1.1\r\n\r\n", 400},
        {"a URL too long", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
        {"a head too large", get + "X-Big: " + std::string(20000, 'b') + "\r\n\r\n", 431},
    };
    for (const int port : {server.dataPort(), server.docPort()}) {
        for (const auto& c : cases) {
            const std::string reply = test::exchange(port, c.head);
            EXPECT_EQ(statusOf(reply), c.status)
                << c.what << " on " << port << ": " << reply.substr(0, 300);
            EXPECT_NE(reply.find("Connection: close"), std::string::npos) << c.what;
            EXPECT_NE(reply.find("{\"error\":\""), std::string::npos) << c.what;
            EXPECT_EQ(reply.find("HTTP/1.1", 1), std::string::npos)
                << c.what << ": one answer only";
            EXPECT_TRUE(inRussian(errorOf(reply))) << c.what << ": " << errorOf(reply);
        }
    }
    EXPECT_EQ(server.open("Qarea", nlohmann::json::object()).status, 200) << "still serving";
}

// Whatever a client puts into a path or a dataset name stays on one line of the log.
TEST(Transport, NoOneWritesALineOfHisOwnIntoTheLog) {
    test::TestServer server;
    ::testing::internal::CaptureStderr();
    test::exchange(server.docPort(),
                   "GET /a%0D%0A2026-01-01%2000:00:00%20forged HTTP/1.1\r\nHost: x\r\n"
                   "Connection: close\r\n\r\n");
    server.post("open", {{"dataset", "Qarea\r\n2026-01-01 00:00:00 forged"},
                         {"params", nlohmann::json::object()}});
    server::flushLog();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("\n2026-01-01 00:00:00 forged"), std::string::npos) << log;
    EXPECT_EQ(log.find("\r"), std::string::npos) << log;
    EXPECT_NE(log.find("/a\\x0d\\x0a2026-01-01 00:00:00 forged"), std::string::npos) << log;
}

// A huge name from a client is cut to a few dozen characters in the log and in the reply, and the
// characters that break or turn a line beyond the C0 controls are escaped too.
TEST(Transport, AHugeNameCostsNeitherTheLogNorTheReply) {
    test::TestServer server;
    ::testing::internal::CaptureStderr();
    const std::string huge(500000, 'x');
    const auto dataset =
        server.post("open", {{"dataset", huge}, {"params", nlohmann::json::object()}});
    const auto operation = server.post(huge.substr(0, 6000), nlohmann::json::object());
    server.post("open",
                {{"dataset", "Q\u0085a\u2028b\u202Ec"}, {"params", nlohmann::json::object()}});
    server::flushLog();
    const std::string log = ::testing::internal::GetCapturedStderr();
    for (const auto* reply : {&dataset, &operation}) {
        EXPECT_EQ(reply->status, 404);
        EXPECT_LT(reply->raw.size(), 300u) << reply->raw.substr(0, 300);
    }
    EXPECT_LT(log.size(), 3000u) << log.substr(0, 3000);
    EXPECT_NE(log.find("(500000 bytes)"), std::string::npos) << log.substr(0, 3000);
    EXPECT_NE(log.find("Q\\u0085a\\u2028b\\u202ec"), std::string::npos) << log;
    EXPECT_EQ(server.open("Qarea", nlohmann::json::object()).status, 200) << "still serving";
}

// A reader taking a large reply at a trickle is cut once the grace time is over.
TEST(Transport, ATricklingReaderIsCut) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("arm-trickle-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::ofstream(root / "big.pdf") << std::string(64 * 1024 * 1024, 'x');
    test::TestServer server([&](server::Settings& s) {
        s.docRoot = root.string();
        s.bodyGraceSeconds = 1;
        s.minBodyBytesPerSecond = 1024 * 1024;
    });
    RawClient client(server.docPort());
    ASSERT_TRUE(client.send("GET /big.pdf HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    const auto started = std::chrono::steady_clock::now();
    std::size_t received = 0;
    for (;;) {  // 16 KiB each 50 ms: 320 KiB/s, well below the minimum
        const std::size_t got = client.receiveSome(16 * 1024);
        if (got == 0 || std::chrono::steady_clock::now() - started > 30s) break;
        received += got;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "cut, not waited out";
    EXPECT_LT(received, 32u * 1024 * 1024);
    fs::remove_all(root);
    EXPECT_EQ(server.open("Qarea", nlohmann::json::object()).status, 200) << "still serving";
}

// A reader taking a picture at 16 bytes a second, though the whole picture would fit in the
// kernel's buffers, is cut once the grace time is over, not at the idle limit; the cut is a
// reset, so that nothing stays queued for him; the server goes on serving.
TEST(Transport, AReaderAtAFewBytesASecondIsResetAfterTheGrace) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("arm-picture-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::ofstream(root / "picture.jpg") << std::string(900 * 1000, 'x');
    std::ofstream(root / "note.txt") << "served";
    constexpr unsigned kGrace = 2;
    test::TestServer server([&](server::Settings& s) {
        s.docRoot = root.string();
        s.bodyGraceSeconds = kGrace;
        s.idleSeconds = 60;
    });
    RawClient reader(server.docPort());
    ASSERT_TRUE(reader.send("GET /picture.jpg HTTP/1.1\r\nHost: x\r\n\r\n"));
    const auto started = std::chrono::steady_clock::now();
    while (reader.state() == RawClient::State::Open &&
           std::chrono::steady_clock::now() - started < 40s) {
        reader.receiveSome(4);
        std::this_thread::sleep_for(250ms);
    }
    const auto cutAfter = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(reader.state(), RawClient::State::Reset);
    EXPECT_LT(cutAfter, std::chrono::seconds(kGrace) + 4s);
    const std::string note = test::exchange(
        server.docPort(), "GET /note.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusOf(note), 200) << "still serving";
    EXPECT_TRUE(note.ends_with("\r\n\r\nserved")) << note;
    fs::remove_all(root);
}

}  // namespace
}  // namespace arm
