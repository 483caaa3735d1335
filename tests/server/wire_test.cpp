// Bad requests to the data service get a clear error, and the server keeps serving.
#include <gtest/gtest.h>

#include "test_server.h"

namespace arm {
namespace {

using nlohmann::json;

TEST(Wire, BadRequestsGetClearErrors) {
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
        ASSERT_TRUE(reply.body.is_object()) << c.name << ": " << reply.raw;
        EXPECT_FALSE(reply.body.value("error", "").empty()) << c.name;
        EXPECT_EQ(reply.raw.find("SELECT"), std::string::npos) << c.name;
    }
    // Integers may also come as decimal text; names match without regard to letter case.
    EXPECT_EQ(server.open("QSchoolArea", {{"AREA_ID", "2"}}).body["rows"].size(), 3u);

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
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace arm
