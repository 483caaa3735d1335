// The document server: files under its root only, and the appeal upload.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "test_server.h"

namespace arm {
namespace {

namespace fs = std::filesystem;

// A document root of its own, with links that lead out of it.
struct Root {
    fs::path dir = fs::temp_directory_path() / ("arm-docroot-" + std::to_string(::getpid()));
    Root() {
        fs::remove_all(dir);
        fs::create_directories(dir / "help4v3");
        std::ofstream(dir / "help4v3" / "index.htm") << "<html>справка</html>";
        std::ofstream(dir / "a.pdf") << "%PDF-1.4";
        fs::create_directory_symlink("/etc", dir / "etc-link");
        fs::create_symlink("/etc/hostname", dir / "hostname.txt");
        fs::create_symlink(dir / "a.pdf", dir / "inside.pdf");
    }
    ~Root() { fs::remove_all(dir); }
};

TEST(Documents, ServesFilesUnderTheRootOnly) {
    Root root;
    test::TestServer server([&](server::Settings& s) { s.docRoot = root.dir.string(); });
    auto client = server.documentClient();
    auto page = client.Get("/help4v3/index.htm");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->body, "<html>справка</html>");
    EXPECT_EQ(client.Get("/a.pdf")->get_header_value("Content-Type"), "application/pdf");
    EXPECT_EQ(client.Get("/inside.pdf")->status, 200) << "a link that stays inside is fine";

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
        EXPECT_EQ(reply->status, 404) << path;
        EXPECT_EQ(reply->body.find("root:"), std::string::npos) << path;
    }
}

TEST(Documents, DemoRootHasTheTemplatesAndPictures) {
    test::TestServer server;
    auto client = server.documentClient();
    for (const char* path : {"/Images/2024vo.jpg", "/Images/maxwell.jpg", "/Images/ailer.jpg",
                             "/Images/c42.jpg", "/images/questions/figure1.png", "/protection.pdf",
                             "/help4v3/testUser.pdf"}) {
        auto reply = client.Get(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 200) << path;
        EXPECT_GT(reply->body.size(), 100u) << path;
    }
}

TEST(Documents, ARangePastTheEndIs416) {
    Root root;
    test::TestServer server([&](server::Settings& s) { s.docRoot = root.dir.string(); });
    auto client = server.documentClient();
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
          url.substr(0, url.size() - 1) + (url.back() == '0' ? "1" : "0"), "/" + checked + "?expires=1&signature=00"}) {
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

class Upload : public ::testing::Test {
  protected:
    test::TestServer server{[](server::Settings& s) { s.maxUploadBytes = 1000; }};
    std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    fs::path appeals = server.services().settings.appealsDir;

    int upload(const std::string& bytes, const std::string& storedName,
               const std::string& session) {
        auto client = server.documentClient();
        httplib::Headers headers;
        if (!session.empty()) headers.emplace("X-Session", session);
        const httplib::MultipartFormDataItems form = {
            {"attach", bytes, "Апелляция.docx", "application/x-rar-compressed"},
            {"newNameFile", storedName, "", "text/plain"},
        };
        auto reply = client.Post("/hostAppeal.php", headers, form);
        return reply ? reply->status : 0;
    }

    std::vector<std::string> stored() {
        std::vector<std::string> names;
        if (fs::exists(appeals))
            for (const auto& e : fs::directory_iterator(appeals))
                names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Upload, StoresTheFileUnderItsStoredName) {
    const std::string bytes(1000, '\x7f');  // exactly the limit is accepted
    EXPECT_EQ(upload(bytes, "1204_7_35.docx", token), 200);
    EXPECT_EQ(upload("second", "1204_7_30=2Epdf", token), 200) << "quoted-printable name";
    EXPECT_EQ(stored(), (std::vector<std::string>{"1204_7_30.pdf", "1204_7_35.docx"}));
    std::ifstream in(appeals / "1204_7_35.docx", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    fs::remove(appeals / "1204_7_35.docx");
    EXPECT_EQ(upload("no extension", "1204_7_35", token), 200);
}

TEST_F(Upload, OnlyForTheRegionalStageOfTheCurrentYearAndOnce) {
    EXPECT_EQ(upload("x", "1204_7_31.docx", token), 409) << "the municipal stage only";
    EXPECT_EQ(upload("x", "1204_6_30.docx", token), 409) << "a past period";
    EXPECT_EQ(upload("x", "1204_999999999_999999999.bin", token), 409);
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(upload("x", "1204_7_35.docx", token), 200);
    EXPECT_EQ(upload("y", "1204_7_35.pdf", token), 409) << "one file per olympiad";
    EXPECT_EQ(stored(), std::vector<std::string>{"1204_7_35.docx"});
}

TEST_F(Upload, RefusesWhatItMustNotStore) {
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
    EXPECT_TRUE(stored().empty()) << "no file, not even a partial one, stays behind";
    EXPECT_EQ(upload("x", "1204_7_35.docx", token), 200) << "still serving";
}

}  // namespace
}  // namespace arm
