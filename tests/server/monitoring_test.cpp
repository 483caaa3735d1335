// What an administrator watches: the service manager's readiness messages, the request log line
// and the Prometheus metrics of the admin listener.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "log.h"
#include "server_process.h"
#include "test_server.h"

namespace arm {
namespace {

using nlohmann::json;

// A datagram socket bound where NOTIFY_SOCKET points, as systemd's.
class NotifySocket {
  public:
    explicit NotifySocket(const std::string& name) : sock_(::socket(AF_UNIX, SOCK_DGRAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        name.copy(address.sun_path, name.size());
        if (name[0] == '@')
            address.sun_path[0] = '\0';
        else
            ::unlink(name.c_str());
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
        bound_ = ::bind(sock_, reinterpret_cast<sockaddr*>(&address), size) == 0;
        timeval wait{20, 0};
        ::setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setenv("NOTIFY_SOCKET", name.c_str(), 1);
        path_ = name[0] == '@' ? "" : name;
    }
    ~NotifySocket() {
        ::unsetenv("NOTIFY_SOCKET");
        ::close(sock_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    bool bound() const { return bound_; }
    // The next datagram, empty when none came in time.
    std::string next() {
        char buffer[512];
        const auto got = ::recv(sock_, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
    }

  private:
    int sock_;
    bool bound_ = false;
    std::string path_;
};

// Once it listens the server says READY, on SIGTERM STOPPING, to an abstract socket ('@') or a
// socket file alike.
TEST(Monitoring, TheServiceManagerHearsReadyAndStopping) {
    test::TestDatabase database;
    // The process id keeps socket and server names apart when several test processes run at once.
    const std::string tag = std::to_string(::getpid());
    for (const std::string& name :
         {"@arm-notify-" + tag, std::string(ARM_BINARY_DIR) + "/notify-" + tag + ".sock"}) {
        SCOPED_TRACE(name);
        // Must come before the server: a child process takes its environment when it starts, and
        // the socket has to be bound before anything is sent to it.
        NotifySocket manager(name);
        ASSERT_TRUE(manager.bound());
        test::ServerProcess server(database.config(), "notify-" + tag);
        EXPECT_EQ(manager.next(), "READY=1");
        EXPECT_EQ(server.terminate(), 0);
        // The message waits in the socket's queue, so it can still be read after its sender has
        // exited.
        EXPECT_EQ(manager.next(), "STOPPING=1");
    }
}

httplib::Result postFrom(const test::TestServer& server, const std::string& path, const json& body,
                         const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", server.dataPort());
    client.set_basic_auth("vazuv", "Pelmazu604!81");
    return client.Post("/datasnap/" + path, headers, body.dump(), "application/json");
}

// The request line names the client as the trusted balancer forwarded it, the user once known,
// and a failed login as such.
TEST(Monitoring, TheRequestLineNamesTheClientTheUserAndAFailedLogin) {
    test::TestServer server([](server::Settings& s) { s.set("trusted_proxies", "127.0.0.1"); });
    const httplib::Headers pupil = {{"X-Forwarded-For", "198.51.100.7"}};
    ::testing::internal::CaptureStderr();
    postFrom(server, "login", {{"login", "ivanov@demo.arm"}, {"password", "wrong"}}, pupil);
    const auto login = postFrom(server, "login",
                                {{"login", "ivanov@demo.arm"}, {"password", "Ivanov2026"}}, pupil);
    const std::string token = json::parse(login->body).value("token", "");
    server.open("GeneralData", {{"id", test::kIvanov}}, token);
    server.open("NoSuchSet", json::object());
    server::flushLog();
    const std::string log = ::testing::internal::GetCapturedStderr();
    for (const char* line : {
             " 198\\.51\\.100\\.7 POST /datasnap/login login login failed 200 \\d+ms\n",
             " 198\\.51\\.100\\.7 POST /datasnap/login login user 1204 200 \\d+ms\n",
             " 127\\.0\\.0\\.1 POST /datasnap/open GeneralData user 1204 200 \\d+ms\n",
             " 127\\.0\\.0\\.1 POST /datasnap/open NoSuchSet 4\\d\\d \\d+ms\n",
         })
        EXPECT_TRUE(std::regex_search(log, std::regex(line))) << line << "\n" << log;
}

// The metrics as Prometheus reads them: "name{labels}" -> value.
std::map<std::string, double> scrape(const test::TestServer& server) {
    httplib::Client client("127.0.0.1", server.adminPort());
    const auto reply = client.Get("/metrics");
    std::map<std::string, double> samples;
    // A failed scrape gives an empty map, in which a lookup by [] reads as 0.
    if (!reply || reply->status != 200) return samples;
    std::istringstream lines(reply->body);
    std::string line;
    while (std::getline(lines, line)) {
        // Lines starting with '#' are the HELP and TYPE texts, not samples.
        if (line.empty() || line[0] == '#') continue;
        // The value follows the last space, as a label value may contain spaces too:
        // "arm_db_pool_size 8" splits into the name and 8.
        const auto space = line.rfind(' ');
        samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return samples;
}

TEST(Monitoring, MetricsCountRequestsTimesBcryptThePoolSessionsUploadsAndWhatAnOperatorWatches) {
    test::TestServer server;
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    for (int i = 0; i < 2; ++i) server.open("Qarea", json::object());
    for (const char* invented : {"Invented1", "Invented2"}) server.open(invented, json::object());
    const httplib::MultipartFormDataItems form = {{"attach", std::string(3000, 'x'), "a.docx", ""},
                                                  {"newNameFile", "1204_7_35.docx", "", ""}};
    auto upload = server.documentClient().Post("/hostAppeal.php", {{"X-Session", token}}, form);
    ASSERT_TRUE(upload);
    ASSERT_EQ(upload->status, 200);

    server.services().housekeeping.runOnce();  // the live sessions as of now
    auto held = server.services().pool.borrow();
    auto m = scrape(server);
    EXPECT_EQ(m[R"(arm_requests_total{name="Qarea",status="200"})"], 2);
    EXPECT_EQ(m[R"(arm_requests_total{name="login",status="200"})"], 1);
    EXPECT_EQ(m[R"(arm_requests_total{name="appealUpload",status="200"})"], 1);
    // Names a client made up share one row, so that they cannot grow the table.
    const auto other = std::find_if(m.begin(), m.end(), [](const auto& sample) {
        return sample.first.find(R"(name="other")") != std::string::npos;
    });
    ASSERT_NE(other, m.end());
    EXPECT_EQ(other->second, 2);
    for (const auto& [sample, value] : m) EXPECT_EQ(sample.find("Invented"), std::string::npos);

    EXPECT_EQ(m[R"(arm_request_duration_seconds_count{listener="data"})"], 5);
    EXPECT_EQ(m[R"(arm_request_duration_seconds_bucket{listener="data",le="+Inf"})"], 5);
    EXPECT_EQ(m[R"(arm_request_duration_seconds_count{listener="documents"})"], 1);
    EXPECT_GT(m[R"(arm_request_duration_seconds_sum{listener="data"})"], 0);
    EXPECT_EQ(m["arm_bcrypt_wait_seconds_count"], 1) << "the login's password check";
    EXPECT_EQ(m["arm_bcrypt_queued"], 0);
    EXPECT_EQ(m["arm_db_pool_size"], 8);
    EXPECT_EQ(m["arm_db_pool_lent"], 1) << "the connection this test holds";
    EXPECT_EQ(m["arm_sessions_live"], 1);
    EXPECT_EQ(m["arm_database_up"], 1);
    EXPECT_EQ(m["arm_uploads_stored_total"], 1);
    EXPECT_EQ(m["arm_uploads_under_way"], 0);
    EXPECT_GT(m["arm_upload_bytes_total"], 3000);
    // What an operator watches besides: the database's round trip, failures by cause, the free
    // space of the folders, the release, memory and open files.
    EXPECT_GT(m["arm_database_round_trip_seconds"], 0);
    EXPECT_LT(m["arm_database_round_trip_seconds"], 1);
    for (const char* cause : {"database", "conflict", "mail", "disk"})
        EXPECT_EQ(m.count(std::string("arm_failures_total{cause=\"") + cause + "\"}"), 1u) << cause;
    EXPECT_GT(m[R"(arm_free_bytes{folder="appeals"})"], 0);
    EXPECT_GT(m[R"(arm_free_bytes{folder="docroot"})"], 0);
    EXPECT_EQ(m[R"(arm_build_info{version=")" ARM_VERSION R"("})"], 1);
    EXPECT_GT(m["process_resident_memory_bytes"], 1 << 20);
    EXPECT_GT(m["process_open_fds"], 3);

    // The data port has no /metrics; the admin listener nothing else.
    httplib::Client data("127.0.0.1", server.dataPort());
    EXPECT_EQ(data.Get("/metrics")->status, 404);
    httplib::Client admin("127.0.0.1", server.adminPort());
    EXPECT_EQ(admin.Get("/health")->status, 404);
}

}  // namespace
}  // namespace arm
