// The document server: files under its root only, and the appeal upload.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "raw_client.h"
#include "server_process.h"
#include "test_server.h"

namespace arm {
namespace {

namespace fs = std::filesystem;
using test::RawClient;

// A document root of its own, with links that lead out of it.
struct Root {
    // The process id keeps test processes that run at the same time in separate directories. Two
    // Roots alive in one process would share one, so a test holds a single Root.
    fs::path dir = fs::temp_directory_path() / ("arm-docroot-" + std::to_string(::getpid()));
    Root() {
        // Clearing comes first because a killed run with the same process id may have left its
        // tree behind, and the symlink calls below throw if the link already exists.
        fs::remove_all(dir);
        fs::create_directories(dir / "help4v3");
        std::ofstream(dir / "help4v3" / "index.htm") << "<html>справка</html>";
        std::ofstream(dir / "a.pdf") << "%PDF-1.4";
        // Both links have names under the root and targets outside it, so a check on the text of
        // the path alone would let them through; only resolving the link shows where the file is.
        fs::create_directory_symlink("/etc", dir / "etc-link");
        fs::create_symlink("/etc/hostname", dir / "hostname.txt");
        // The counterpart of the two links above: its target is an absolute path too, yet it
        // resolves to a file under the root, so refusing every link would be wrong.
        fs::create_symlink(dir / "a.pdf", dir / "inside.pdf");
    }
    // remove_all deletes symlinks themselves and does not follow them, so the targets in /etc are
    // untouched.
    ~Root() { fs::remove_all(dir); }
};

TEST(Documents, ServesFilesUnderTheRootOnly) {
    Root root;
    // The server is declared after the root and therefore destroyed before it, so the directory
    // outlives the server that reads from it.
    test::TestServer server([&](server::Settings& s) { s.docRoot = root.dir.string(); });
    auto client = server.documentClient();
    auto page = client.Get("/help4v3/index.htm");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->body, "<html>справка</html>");
    EXPECT_EQ(client.Get("/a.pdf")->get_header_value("Content-Type"), "application/pdf");
    EXPECT_EQ(client.Get("/inside.pdf")->status, 200) << "a link that stays inside is fine";

    // Each target tries another way out or another odd name: parent steps written plainly, with
    // encoded dots and with encoded slashes, a doubled slash that becomes an absolute path once
    // one slash is stripped, the two outward links, a directory, a missing file, an encoded NUL
    // that would cut a C string down to the existing a.pdf, and backslashes taken as separators.
    const char* refused[] = {"/../../etc/passwd",
                             "/%2e%2e/%2e%2e/etc/passwd",
                             "/help4v3%2F..%2F..%2F..%2Fetc%2Fpasswd",
                             "//etc/passwd",
                             "/etc-link/passwd",
                             "/hostname.txt",
                             "/help4v3",
                             "/missing.pdf",
                             "/a.pdf%00.png",
                             "/help4v3\\..\\a.pdf"};
    for (const char* path : refused) {
        auto reply = client.Get(path);
        ASSERT_TRUE(reply) << path;
        // A file outside the root gets the same 404 as a missing one, so the status does not tell
        // a client which paths exist.
        EXPECT_EQ(reply->status, 404) << path;
        // The passwd file normally starts its first entry with "root:", so this catches its
        // content in the body whatever the status says.
        EXPECT_EQ(reply->body.find("root:"), std::string::npos) << path;
    }
}

TEST(Documents, DemoRootHasTheTemplatesAndPictures) {
    test::TestServer server;
    auto client = server.documentClient();
    for (const char* path :
         {"/Images/2024vo.jpg", "/Images/maxwell.jpg", "/Images/ailer.jpg", "/Images/c42.jpg",
          "/images/questions/figure1.png", "/protection.pdf", "/help4v3/testUser.pdf"}) {
        auto reply = client.Get(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 200) << path;
        EXPECT_GT(reply->body.size(), 100u) << path;
    }
}

// Ranges of a file, sent from it as a whole file is; one past its end cannot be served; a multiple
// range gets the whole file.
TEST(Documents, RangesAreServedFromTheFileAndOnePastTheEndIs416) {
    Root root;
    test::TestServer server([&](server::Settings& s) { s.docRoot = root.dir.string(); });
    auto client = server.documentClient();
    const struct {
        const char* range;
        int status;
        const char* body;
        const char* contentRange;
    } cases[] = {
        {"bytes=2-4", 206, "DF-", "bytes 2-4/8"}, {"bytes=5-", 206, "1.4", "bytes 5-7/8"},
        {"bytes=-3", 206, "1.4", "bytes 5-7/8"},  {"bytes=0-100", 206, "%PDF-1.4", "bytes 0-7/8"},
        {"bytes=0-1,3-4", 200, "%PDF-1.4", ""},
    };
    for (const auto& c : cases) {
        auto reply = client.Get("/a.pdf", {{"Range", c.range}});
        ASSERT_TRUE(reply) << c.range;
        EXPECT_EQ(reply->status, c.status) << c.range;
        EXPECT_EQ(reply->body, c.body) << c.range;
        EXPECT_EQ(reply->get_header_value("Content-Range"), c.contentRange) << c.range;
        EXPECT_EQ(reply->get_header_value("Content-Length"), std::to_string(std::strlen(c.body)))
            << c.range;
    }
    auto past = client.Get("/a.pdf", {{"Range", "bytes=100-"}});
    ASSERT_TRUE(past);
    EXPECT_EQ(past->status, 416);
    EXPECT_EQ(past->get_header_value("Content-Range"), "bytes */8");
    EXPECT_EQ(client.Get("/a.pdf")->body, "%PDF-1.4") << "still serving";
}

TEST(Documents, WorksOnlyToTheirOwnerThroughASignedLink) {
    test::TestServer server([](server::Settings& s) { s.linkTtlSeconds = 60; });
    auto client = server.documentClient();
    const std::string original = "untestedwork/MAT_30_7_1204_1.PDF";
    const std::string checked = "testedwork/MAX_35_7_1204_checked.PDF";
    // No credentials: refused, at the guessable name too.
    for (const std::string& path : {original, checked}) {
        auto bare = client.Get("/" + path);
        ASSERT_TRUE(bare);
        EXPECT_EQ(bare->status, 403) << path;
    }
    // The owner asks for a link and the browser opens it.
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    std::string url;
    for (const std::string& path : {original, checked}) {
        const auto link = server.post("workLink", {{"path", path}}, token);
        ASSERT_EQ(link.status, 200) << link.raw;
        url = "/" + link.body["url"].get<std::string>();
        auto opened = client.Get(url);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->status, 200) << url;
        EXPECT_EQ(opened->get_header_value("Content-Type"), "application/pdf");
    }
    // An altered path, expiry or signature, or an expired link, is refused.
    const auto query = url.substr(url.find('?'));
    const auto expires = url.substr(url.find("expires=") + 8, 10);
    for (const std::string& altered :
         {"/testedwork/MAT_30_7_1204_checked.PDF" + query,
          "/" + checked + "?expires=" + std::to_string(std::stoll(expires) + 1000) +
              query.substr(query.find("&signature")),
          url.substr(0, url.size() - 1) + (url.back() == '0' ? "1" : "0"),
          "/" + checked + "?expires=1&signature=00"}) {
        auto refused = client.Get(altered);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 403) << altered;
    }
    // Another pupil gets no link to these works, nor to a made-up one.
    const std::string other = server.login("petrova@demo.arm", "Petrova2026");
    for (const std::string& path :
         {original, checked, std::string("untestedwork/MAT_30_7_1205_1.PDF")}) {
        const auto refused = server.post("workLink", {{"path", path}}, other);
        EXPECT_EQ(refused.status, 403) << path;
    }
    EXPECT_EQ(server.post("workLink", {{"path", original}}).status, 403) << "no session";
}

// Whether a work is private is decided on the file the path resolves to: no spelling of its path
// reaches it without a link signed for exactly that file.
// Two processes of a region whose machines' clocks differ by three hours: a link one signs
// lives its time by the database's clock and opens on the other; the process whose clock is off
// says so in /health.
TEST(Documents, LinksAreJudgedByTheDatabasesClock) {
    test::TestDatabase database;
    const std::string secret = "link_secret = a-region-secret-of-more-than-32-bytes\n";
    ::setenv("LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1", 1);
    ::setenv("FAKETIME", "+3h", 1);
    ::setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
    test::ServerProcess ahead(database.config(), "clock-ahead-" + std::to_string(::getpid()),
                              secret);
    for (const char* name : {"LD_PRELOAD", "FAKETIME", "FAKETIME_DONT_FAKE_MONOTONIC"})
        ::unsetenv(name);
    test::ServerProcess right(database.config(), "clock-right-" + std::to_string(::getpid()),
                              secret);

    const auto health = [](test::ServerProcess& server) {
        httplib::Client client("127.0.0.1", server.port());
        const auto reply = client.Get("/health");
        return reply ? nlohmann::json::parse(reply->body) : nlohmann::json::object();
    };
    nlohmann::json said = nlohmann::json::object();
    for (int i = 0; i < 50 && said.value("clockOffsetSeconds", 0) == 0; ++i) {
        said = health(ahead);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NEAR(said.value("clockOffsetSeconds", 0), -3 * 3600, 5) << said.dump();
    EXPECT_NE(said.value("warnings", nlohmann::json::array()).dump().find("clock: "),
              std::string::npos)
        << said.dump();
    EXPECT_EQ(health(right).value("warnings", nlohmann::json::array()).dump().find("clock"),
              std::string::npos);

    const auto login =
        ahead.post("login", {{"login", "ivanov@demo.arm"}, {"password", "Ivanov2026"}});
    ASSERT_TRUE(login && login->status == 200);
    const std::string token = nlohmann::json::parse(login->body)["token"];
    const auto link =
        ahead.post("workLink", {{"path", "testedwork/MAX_35_7_1204_checked.PDF"}}, token);
    ASSERT_TRUE(link && link->status == 200);
    const auto signedLink = nlohmann::json::parse(link->body);
    const auto databaseNow =
        std::get<std::int64_t>(database.run("SELECT UNIX_TIMESTAMP()").rows.at(0).at(0));
    EXPECT_NEAR(signedLink["expires"].get<std::int64_t>(), databaseNow + 300, 5);
    httplib::Client documents("127.0.0.1", right.docPort());
    const auto opened = documents.Get("/" + signedLink["url"].get<std::string>());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, 200) << "the other process opens it";
}

// Whether a work is private is decided on the file the path resolves to: no spelling of its path
// reaches it without a link signed for exactly that file.
TEST(Documents, NoSpellingOfAWorksPathGetsPastTheSignature) {
    test::TestServer server([](server::Settings& s) { s.linkTtlSeconds = 60; });
    const std::string work = "untestedwork/MAT_30_7_1204_1.PDF";
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    const auto link = server.post("workLink", {{"path", work}}, token);
    ASSERT_EQ(link.status, 200) << link.raw;
    const std::string url = link.body["url"];
    // The query from the question mark on, signed for this work alone; the cases below attach it
    // both to other spellings of the same path and to a different work.
    const std::string signedQuery = url.substr(url.find('?'));
    // The request is written out by hand so that dots, doubled slashes and percent codes go into
    // the request line exactly as spelt, with no client library tidying them first.
    const auto get = [&](const std::string& target) {
        return test::exchange(server.docPort(), "GET " + target +
                                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                    "Connection: close\r\n\r\n");
    };
    // The expiry lies far in the future, so a 403 for this query comes from the signature and not
    // from lateness.
    const std::string forged = "?expires=9999999999&signature=" + std::string(64, '0');
    // Spellings with a single dot, a doubled slash or an encoded slash still lead to the work and
    // expect 403 without its signature. Those with a parent step or other letter case expect 404,
    // even where the parent step would lead back to the work.
    struct Case {
        std::string target;
        int status;
    } cases[] = {
        {"/./" + work, 403},
        {"/%2E/" + work, 403},
        {"/%2e/untestedwork/%2E/MAT_30_7_1204_1.PDF", 403},
        {"//" + work, 403},
        {"/untestedwork//MAT_30_7_1204_1.PDF", 403},
        {"/untestedwork%2FMAT_30_7_1204_1.PDF", 403},
        {"/untestedwork%2fMAT_30_7_1204_1.PDF", 403},
        {"/Images/../" + work, 404},
        {"/Images/%2E%2E/" + work, 404},
        {"/UNTESTEDWORK/MAT_30_7_1204_1.PDF", 404},
        {"/untestedwork/MAT_30_7_1204_1.pdf", 404},
        {"/" + work + forged, 403},
        {"/./" + work + forged, 403},
        // Another work under this file's signature, however spelt.
        {"/testedwork/MAX_35_7_1204_checked.PDF" + signedQuery, 403},
        {"/./testedwork/MAX_35_7_1204_checked.PDF" + signedQuery, 403},
        // The signed link opens its file under any spelling of the path.
        {"/" + work + signedQuery, 200},
        {"/./" + work + signedQuery, 200},
        {"//untestedwork/./MAT_30_7_1204_1.PDF" + signedQuery, 200},
    };
    for (const auto& c : cases) {
        const std::string reply = get(c.target);
        EXPECT_EQ(test::statusOf(reply), c.status) << c.target;
        // A refusal must not carry the document in its body either, so the PDF marker is searched
        // for as well as the status.
        if (c.status != 200) EXPECT_EQ(reply.find("%PDF"), std::string::npos) << c.target;
    }
}

class Upload : public ::testing::Test {
  protected:
    // A limit of 1000 bytes lets the tests reach it exactly, and pass it by one byte, with small
    // bodies.
    test::TestServer server{[](server::Settings& s) { s.maxUploadBytes = 1000; }};
    std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    fs::path appeals = server.services().settings.appealsDir;

    // Posts the appeal form and returns the HTTP status, or 0 when no reply came at all, so a
    // dropped connection never equals an expected status. Each call makes its own client, which
    // lets several threads call it at once.
    int upload(const std::string& bytes, const std::string& storedName,
               const std::string& session) {
        auto client = server.documentClient();
        httplib::Headers headers;
        // An empty session leaves the header out altogether instead of sending it with no value.
        if (!session.empty()) headers.emplace("X-Session", session);
        // The file name and type given with the attachment do not match the stored name; the tests
        // that find 1204_7_35.docx on disk show that the newNameFile field decides it.
        const httplib::MultipartFormDataItems form = {
            {"attach", bytes, "Апелляция.docx", "application/x-rar-compressed"},
            {"newNameFile", storedName, "", "text/plain"},
        };
        auto reply = client.Post("/hostAppeal.php", headers, form);
        return reply ? reply->status : 0;
    }

    // The appeals on record: "olympiad:stored name", in olympiad order.
    std::string records() {
        const auto value = server.database
                               .run(
                                   "SELECT group_concat(concat(educationID, ':', fileName) ORDER "
                                   "BY educationID) FROM gor_appeal WHERE usersID=1204")
                               .rows.at(0)
                               .at(0);
        return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "";
    }

    std::vector<std::string> stored() {
        std::vector<std::string> names;
        // A directory that does not exist yet counts as no files; iterating over it would throw.
        if (fs::exists(appeals))
            for (const auto& e : fs::directory_iterator(appeals))
                names.push_back(e.path().filename());
        // Directory iteration has no fixed order, so the names are sorted to be compared with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Upload, StoresTheFileAndRecordsTheAppealInOneStep) {
    const std::string bytes(1000, '\x7f');  // exactly the limit is accepted
    EXPECT_EQ(upload(bytes, "1204_7_35.docx", token), 200);
    EXPECT_EQ(upload("second", "1204_7_34", token), 200) << "a name without extension";
    EXPECT_EQ(stored(), (std::vector<std::string>{"1204_7_34", "1204_7_35.docx"}));
    std::ifstream in(appeals / "1204_7_35.docx", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    // The leading "30:" is an appeal already in the demo data, with an empty file name, so it
    // stands before whatever a test adds.
    EXPECT_EQ(records(), "30:,34:1204_7_34,35:1204_7_35.docx");
}

TEST_F(Upload, OnlyForTheRegionalStageOfTheCurrentYearAndOnce) {
    // The stored name reads as pupil, period and olympiad: 1204_7_31 is pupil 1204, period 7,
    // olympiad 31. These names are well formed, so the refusal is 409 for a conflict and not 400
    // for a bad name.
    EXPECT_EQ(upload("x", "1204_7_31.docx", token), 409) << "the municipal stage only";
    EXPECT_EQ(upload("x", "1204_6_30.docx", token), 409) << "a past period";
    EXPECT_EQ(upload("x", "1204_999999999_999999999.bin", token), 409);
    EXPECT_EQ(upload("x", "1204_7_30.docx", token), 409) << "the demo's electronic appeal";
    EXPECT_TRUE(stored().empty());
    // "=2E" is the quoted-printable form of a dot, so the file is stored as 1204_7_35.docx, as the
    // list below confirms.
    EXPECT_EQ(upload("x", "1204_7_35=2Edocx", token), 200) << "quoted-printable name";
    // The other extension would make a different file on disk, so this refusal has to come from
    // the recorded appeal and not from a file that already exists.
    EXPECT_EQ(upload("y", "1204_7_35.pdf", token), 409) << "one appeal per olympiad";
    EXPECT_EQ(stored(), std::vector<std::string>{"1204_7_35.docx"});
    EXPECT_EQ(records(), "30:,35:1204_7_35.docx");
}

// Two uploads for one olympiad at once: one appeal and one file, the other refused.
TEST_F(Upload, ConcurrentUploadsStoreOneAppeal) {
    std::vector<std::thread> senders;
    std::vector<int> statuses(4);
    for (int i = 0; i < 4; ++i)
        senders.emplace_back([&, i] {
            statuses[i] = upload(std::string(900, char('a' + i)),
                                 i % 2 ? "1204_7_35.pdf" : "1204_7_35.docx", token);
        });
    for (auto& t : senders) t.join();
    // The others: the olympiad's appeal is there (409), or the pupil's own upload still runs (429).
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 1);
    EXPECT_EQ(
        std::count_if(statuses.begin(), statuses.end(), [](int s) { return s == 409 || s == 429; }),
        3);
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(records().rfind("30:,35:1204_7_35.", 0), 0u) << records();
}

// A body cut off on the way keeps neither a file nor a record; the next try succeeds.
TEST_F(Upload, CutOffUploadLeavesNothingAndRetryWorks) {
    const std::string boundary = "----cut";
    const std::string body = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"attach\"; "
                             "filename=\"a.docx\"\r\n\r\n" +
                             std::string(500, 'z') + "\r\n--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"newNameFile\"\r\n\r\n"
                             "1204_7_35.docx\r\n--" +
                             boundary + "--\r\n";
    // Everything but the closing boundary: the file part and the name are complete.
    const std::string head =
        "POST /hostAppeal.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Session: " + token +
        "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    const std::string cut = head + body.substr(0, body.size() - boundary.size() - 6);
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.docPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(sock, cut.data(), cut.size(), 0), static_cast<ssize_t>(cut.size()));
    ::shutdown(sock, SHUT_WR);
    char reply[512];
    while (::recv(sock, reply, sizeof reply, 0) > 0) {
    }
    ::close(sock);
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(records(), "30:");
    EXPECT_EQ(upload("whole", "1204_7_35.docx", token), 200);
    EXPECT_EQ(records(), "30:,35:1204_7_35.docx");
}

// An upload is judged on its head, before a byte of it is stored: a pupil with no appeal left to
// lodge is refused at once, one upload of a pupil runs at a time, and all of them together keep
// within a budget of disk.
TEST_F(Upload, IsAdmittedOnItsHead) {
    const auto head = [&](const std::string& session, std::size_t length) {
        return "POST /hostAppeal.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Session: " + session +
               "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
               std::to_string(length) + "\r\n\r\n";
    };
    const std::string petrova = server.login("petrova@demo.arm", "Petrova2026");
    RawClient stranger(server.docPort());
    ASSERT_TRUE(stranger.send(head(petrova, 900)));
    EXPECT_EQ(stranger.receiveAll().substr(0, 12), "HTTP/1.1 409") << "no appeal of hers to lodge";
    EXPECT_TRUE(stored().empty());

    {
        RawClient first(server.docPort());
        ASSERT_TRUE(first.send(head(token, 900) +
                               "--b\r\nContent-Disposition: form-data; name=\"attach\"; "
                               "filename=\"a.docx\"\r\n\r\nabc"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(upload("x", "1204_7_35.docx", token), 429) << "his first upload still runs";
    }  // it goes
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(upload("x", "1204_7_35.docx", token), 200) << "the slot is free again";

    test::TestServer small([](server::Settings& s) {
        s.maxUploadBytes = 1000;
        s.uploadBudgetBytes = 500;
    });
    const std::string session = small.login("ivanov@demo.arm", "Ivanov2026");
    RawClient big(small.docPort());
    ASSERT_TRUE(big.send(head(session, 800)));
    EXPECT_EQ(big.receiveAll().substr(0, 12), "HTTP/1.1 503") << "over the budget of disk";
    EXPECT_EQ(small.open("Qarea", nlohmann::json::object()).status, 200) << "still serving";
}

// The minimum rate of a body is judged over each span, not as an average since its start: a
// body that came fast and then trickles is cut within seconds (the average would hold for minutes).
// An appeal the server cannot keep (its disk full; here a limit on the size of the files the
// process writes) is refused with 500 in words, and the log line names the cause.
TEST(UploadDisk, AFileThatCannotBeKeptIsLoggedWithItsCause) {
    test::TestDatabase database;
    const std::string name = "upload-disk-" + std::to_string(::getpid());
    const fs::path appeals = fs::path(ARM_BINARY_DIR) / "test-appeals" / name;
    fs::remove_all(appeals);
    testing::internal::CaptureStderr();  // the server's standard error, from its start
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    auto* const signalBefore = std::signal(SIGXFSZ, SIG_IGN);  // the write fails, nothing is killed
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto server = std::make_unique<test::ServerProcess>(database.config(), name,
                                                        "appeals_dir = " + appeals.string() + "\n");
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signalBefore);
    const auto login =
        server->post("login", {{"login", "ivanov@demo.arm"}, {"password", "Ivanov2026"}});
    ASSERT_TRUE(login && login->status == 200);
    const std::string token = nlohmann::json::parse(login->body)["token"];
    httplib::Client documents("127.0.0.1", server->docPort());
    const auto reply = documents.Post(
        "/hostAppeal.php", {{"X-Session", token}},
        httplib::MultipartFormDataItems{{"attach", std::string(256 * 1024, 'x'), "a.docx", ""},
                                        {"newNameFile", "1204_7_35.docx", "", "text/plain"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500);
    EXPECT_NE(reply->body.find("Файл апелляции не удалось сохранить"), std::string::npos)
        << reply->body;
    server->terminate();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("appealUpload cannot write " + appeals.string() + "/.upload-"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(": File too large user 1204 500"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_empty(appeals)) << "nothing is left of it";
}

TEST(UploadRate, AFastStartThenATrickleIsCut) {
    test::TestServer server([](server::Settings& s) {
        s.bodyGraceSeconds = 1;
        s.minBodyBytesPerSecond = 1000;
    });
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    RawClient client(server.docPort());
    ASSERT_TRUE(
        client.send("POST /hostAppeal.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Session: " + token +
                    "\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                    "Content-Length: 400000\r\n\r\n--b\r\nContent-Disposition: form-data; "
                    "name=\"attach\"; filename=\"a.docx\"\r\n\r\n" +
                    std::string(200000, 'z')));
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(30) &&
           client.send("z"))
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10))
        << "cut, not waited out";
    EXPECT_EQ(server.open("Qarea", nlohmann::json::object()).status, 200) << "still serving";
}

TEST_F(Upload, RefusesWhatItMustNotStore) {
    // Each case departs from an acceptable upload in one point, so its status points to one rule:
    // 403 for the session, 400 for the stored name, 413 for the size.
    struct Case {
        const char* name;
        std::string bytes, storedName, session;
        int status;
    } cases[] = {
        {"no session", "x", "1204_7_35.docx", "", 403},
        {"another pupil's name", "x", "1205_7_35.docx", token, 400},
        {"path in the name", "x", "../1204_7_35.docx", token, 400},
        {"absolute path", "x", "/tmp/1204_7_35", token, 400},
        {"odd extension", "x", "1204_7_35.d/x", token, 400},
        {"not the pattern", "x", "appeal.docx", token, 400},
        {"one byte over 50 MiB (here: the limit)", std::string(1001, 'x'), "1204_7_35.docx", token,
         413},
    };
    for (const auto& c : cases)
        EXPECT_EQ(upload(c.bytes, c.storedName, c.session), c.status) << c.name;
    // A form without the file, and one with two files, are refused with their own words.
    auto client = server.documentClient();
    const httplib::Headers session = {{"X-Session", token}};
    const httplib::MultipartFormDataItems noFile = {{"newNameFile", "1204_7_35.docx", "", ""}};
    auto reply = client.Post("/hostAppeal.php", session, noFile);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
    EXPECT_NE(reply->body.find("В запросе нет файла апелляции (attach)"), std::string::npos)
        << reply->body;
    const httplib::MultipartFormDataItems twoFiles = {{"attach", "first", "a.docx", ""},
                                                      {"attach", "second", "b.docx", ""},
                                                      {"newNameFile", "1204_7_35.docx", "", ""}};
    reply = client.Post("/hostAppeal.php", session, twoFiles);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
    EXPECT_NE(reply->body.find("В запросе больше одного файла апелляции (attach)"),
              std::string::npos)
        << reply->body;
    // Checked once after all the refusals, so a failure here means that one of the requests above
    // left a file although it was answered with an error.
    EXPECT_TRUE(stored().empty()) << "no file, not even a partial one, stays behind";
    EXPECT_EQ(upload("x", "1204_7_35.docx", token), 200) << "still serving";
}

}  // namespace
}  // namespace arm
