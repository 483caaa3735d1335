// Bad requests to the data service get a clear error, and the server keeps serving.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "raw_client.h"
#include "test_server.h"

namespace arm {
namespace {

using nlohmann::json;

// Each case sends one faulty request with a valid session and expects its own status: 400 for a
// request that cannot be read or does not fit the dataset, 404 for an unknown dataset or
// operation, 413 for too many bytes. One server takes the whole table, so a request that harmed it
// would also fail the cases after it.
TEST(Wire, BadRequestsGetClearErrors) {
    // The limit is lowered so that the case with 8000 bytes of padding passes it, while the other
    // bodies stay far below 4096.
    test::TestServer server([](server::Settings& s) { s.maxBodyBytes = 4096; });
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    struct Case {
        const char* name;
        json body;
        const char* path;
        int status;
    } cases[] = {
        {"malformed JSON", "{\"dataset\": \"Qarea\"", "open", 400},
        {"not an object", "[1,2,3]", "open", 400},
        {"no dataset", json{{"params", json::object()}}, "open", 400},
        {"unknown dataset", json{{"dataset", "NoSuchData"}}, "open", 404},
        {"unknown operation", json::object(), "dropEverything", 404},
        {"missing parameter", json{{"dataset", "QSchoolArea"}, {"params", json::object()}}, "open",
         400},
        {"unknown parameter", json{{"dataset", "Qarea"}, {"params", {{"x", 1}}}}, "open", 400},
        {"mistyped integer", json{{"dataset", "QSchoolArea"}, {"params", {{"area_id", "two"}}}},
         "open", 400},
        {"mistyped date",
         json{{"dataset", "GeneralDataAppUpd"}, {"params", {{"birthday", "15.04.2010"}}}},
         "execute", 400},
        {"executing an opened dataset", json{{"dataset", "Qarea"}}, "execute", 400},
        {"oversized body", json{{"dataset", "Qarea"}, {"pad", std::string(8000, 'x')}}, "open",
         413},
    };
    for (const auto& c : cases) {
        const auto reply = server.post(c.path, c.body, token);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.raw;
        // This has to stop the test rather than just note a failure, because value() on the next
        // line throws when the JSON is not an object.
        ASSERT_TRUE(reply.body.is_object()) << c.name << ": " << reply.raw;
        // A missing "error" key reads as an empty string, so it fails here just as an empty
        // message does.
        EXPECT_FALSE(reply.body.value("error", "").empty()) << c.name;
        // The error text must not carry the SQL of the dataset back to the client.
        EXPECT_EQ(reply.raw.find("SELECT"), std::string::npos) << c.name;
    }
    // Integers may also come as decimal text; names match without regard to letter case.
    EXPECT_EQ(server.open("QSchoolArea", {{"AREA_ID", "2"}}).body["rows"].size(), 3u);

    // The last two arguments are the service's own name and password, separate from the user's
    // session. Here the name is the usual one and the password wrong; the next request turns that
    // round, and its correct user login in the body must not help.
    const auto wrongCredentials = server.post("open", {{"dataset", "Qarea"}}, "", "vazuv", "guess");
    EXPECT_EQ(wrongCredentials.status, 401);
    EXPECT_EQ(server
                  .post("login", {{"login", "ivanov@demo.arm"}, {"password", "Ivanov2026"}}, "",
                        "someone", "Pelmazu604!81")
                  .status,
              401);
    // Still serving.
    EXPECT_EQ(server.open("Qarea", json::object()).status, 200);
}

}  // namespace
}  // namespace arm

namespace arm {
namespace {

// A body nested deeper than any request needs is refused at the parse on every route that reads
// JSON; a tree that deep would be copied by recursion and overflow the stack.
// What a page of another site can make its visitors' browsers post without asking (a form of any
// kind, or no type) is refused before anything is done; JSON, which it cannot send that way, is
// served.
TEST(Wire, OnlyJsonBodiesAreServed) {
    test::TestServer server;
    const std::string credentials = "Authorization: Basic dmF6dXY6UGVsbWF6dTYwNCE4MQ==\r\n";
    const std::string body = R"({"dataset":"Qarea","params":{}})";
    const struct {
        const char* type;  // empty: none sent
        int status;
    } cases[] = {
        {"text/plain", 415},
        {"application/x-www-form-urlencoded", 415},
        {"multipart/form-data; boundary=x", 415},
        {"", 415},
        {"application/json", 200},
        {"Application/JSON; charset=utf-8", 200},
    };
    for (const auto& c : cases) {
        const std::string type = *c.type ? std::string("Content-Type: ") + c.type + "\r\n" : "";
        const std::string reply = test::exchange(
            server.dataPort(),
            "POST /datasnap/open HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + credentials +
                type + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status))
            << c.type << ": " << reply;
    }
}

TEST(Wire, NoNestingDepthBringsTheServerDown) {
    test::TestServer server;
    const std::string token = server.login("ivanov@demo.arm", "Ivanov2026");
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const char* const tooDeep = "Неверный запрос: слишком глубокая вложенность JSON";
    for (const int depth : {65, 30000}) {
        for (const std::string& body :
             {R"({"dataset":"GeneralData","params":)" + nested(depth) + "}",
              R"({"dataset":"GeneralDataUpd","params":{"surname":)" + nested(depth) + "}}",
              R"({"login":"new@demo.arm","extra":)" + nested(depth) + "}"}) {
            for (const char* path : {"open", "execute", "register", "login", "sendCode",
                                     "changePassword", "workLink"}) {
                const auto reply = server.post(path, body, token);
                EXPECT_EQ(reply.status, 400) << path << " at depth " << depth << ": " << reply.raw;
                EXPECT_EQ(reply.body.value("error", ""), tooDeep) << path;
            }
        }
    }
    // Up to the limit the body is read, and the request answered on its merits.
    const std::string deepest =
        R"({"dataset":"Qarea","params":{"x":)" + nested(62) + "}}";  // 64 in all
    const auto answered = server.post("open", deepest, token);
    EXPECT_EQ(answered.status, 400) << answered.raw;
    EXPECT_NE(answered.body.value("error", ""), tooDeep);
    EXPECT_EQ(server.open("Qarea", json::object()).status, 200) << "still serving";
}

TEST(Wire, ServesOverTlsWhenACertificateIsConfigured) {
    const std::string dir = std::string(ARM_BINARY_DIR) + "/tls-" + std::to_string(::getpid());
    const std::string make = "mkdir -p '" + dir +
                             "' && openssl req -x509 -newkey rsa:2048 -nodes "
                             "-keyout '" +
                             dir + "/key.pem' -out '" + dir +
                             "/cert.pem' -days 1 "
                             "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    test::TestServer server([&](server::Settings& s) {
        s.dataTlsCert = dir + "/cert.pem";
        s.dataTlsKey = dir + "/key.pem";
        s.headSeconds = 2;
    });
    httplib::SSLClient client("127.0.0.1", server.dataPort());
    client.set_ca_cert_path((dir + "/cert.pem").c_str());
    client.enable_server_certificate_verification(true);
    client.set_basic_auth("vazuv", "Pelmazu604!81");
    auto reply = client.Post("/datasnap/open", R"({"dataset":"Qarea"})", "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    // Plain HTTP to the TLS port gets no answer.
    EXPECT_EQ(server.open("Qarea", nlohmann::json::object()).status, 0);
    // A client that never begins its handshake is cut at the head's deadline.
    {
        test::RawClient silent(server.dataPort());
        const auto connected = std::chrono::steady_clock::now();
        EXPECT_EQ(silent.receiveAll(), "");
        EXPECT_LT(std::chrono::steady_clock::now() - connected, std::chrono::seconds(6));
    }
    // TLS 1.2 only with forward secrecy and authenticated encryption, in the server's order.
    struct Offer {
        const char* options;
        const char* agreed;  // nullptr: no handshake
    } offers[] = {
        {"-tls1_2 -cipher AES128-SHA", nullptr},               // RSA key exchange, CBC
        {"-tls1_2 -cipher AES256-GCM-SHA384", nullptr},        // RSA key exchange
        {"-tls1_2 -cipher ECDHE-RSA-AES128-SHA256", nullptr},  // CBC
        {"-tls1_1", nullptr},
        {"-tls1_2 -cipher ECDHE-RSA-CHACHA20-POLY1305:ECDHE-RSA-AES128-GCM-SHA256",
         "ECDHE-RSA-AES128-GCM-SHA256"},
        {"-tls1_2 -cipher ECDHE-RSA-CHACHA20-POLY1305", "ECDHE-RSA-CHACHA20-POLY1305"},
        {"-tls1_3", "TLS_AES_256_GCM_SHA384"},
    };
    for (const auto& offer : offers) {
        const std::string out = dir + "/s_client.txt";
        const std::string command =
            "openssl s_client -connect 127.0.0.1:" + std::to_string(server.dataPort()) + " " +
            offer.options + " </dev/null >'" + out + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(out);
        const std::string said((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (offer.agreed == nullptr) {
            EXPECT_NE(status, 0) << offer.options << ": " << said;
        } else {
            EXPECT_EQ(status, 0) << offer.options << ": " << said;
            EXPECT_NE(said.find(std::string("Cipher is ") + offer.agreed), std::string::npos)
                << offer.options << ": " << said;
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace arm
