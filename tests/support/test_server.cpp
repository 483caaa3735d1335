#include "test_server.h"

#include <gtest/gtest.h>

#include "admin.h"
#include "data_service.h"
#include "document_server.h"

namespace arm::test {

TestServer::TestServer(const std::function<void(server::Settings&)>& adjust) {
    server::Settings settings;
    const auto& db = database.config();
    settings.dbHost = db.host;
    settings.dbPort = db.port;
    settings.dbUser = db.user;
    settings.dbPassword = db.password;
    settings.dbName = db.database;
    settings.dbPoolSize = 8;
    settings.httpThreads = 16;  // room for 8 concurrent password checks (half the workers)
    settings.docRoot = ARM_DOCROOT;
    // The database name ends the path, so servers on differently named databases keep their appeal
    // files apart.
    settings.appealsDir = std::string(ARM_BINARY_DIR) + "/test-appeals/" + db.database;
    // Runs after the defaults and before anything is built from the settings, so a test can
    // override any value above. An empty function is skipped.
    if (adjust) adjust(settings);
    services_ = std::make_unique<server::Services>(settings);
    data_ = std::make_unique<server::Listener>(settings.dataTlsCert, settings.dataTlsKey,
                                               server::listenerLimits(settings));
    documents_ = std::make_unique<server::Listener>(settings.docTlsCert, settings.docTlsKey,
                                                    server::documentListenerLimits(settings));
    server::mountDataService(*data_, *services_);
    server::mountDocumentServer(*documents_, *services_);
    admin_ = std::make_unique<server::Listener>("", "", server::adminListenerLimits(settings));
    server::mountAdmin(*admin_, *services_);
    // Port 0 lets the system pick a free port, so the real number can be read only after bind().
    data_->bind("127.0.0.1", 0);
    documents_->bind("127.0.0.1", 0);
    admin_->bind("127.0.0.1", 0);
    dataPort_ = data_->port();
    docPort_ = documents_->port();
    adminPort_ = admin_->port();
    dataThread_ = std::thread([this] { data_->run(); });
    documentThread_ = std::thread([this] { documents_->run(); });
    adminThread_ = std::thread([this] { admin_->run(); });
}

TestServer::~TestServer() {
    // A join() returns only once that listener's run() has ended, hence the stops come first.
    data_->stop();
    documents_->stop();
    admin_->stop();
    dataThread_.join();
    documentThread_.join();
    adminThread_.join();
    services_->bcrypt.stop();  // requests waiting for a hash end with their listener
}

Reply TestServer::post(const std::string& path, const nlohmann::json& body,
                       const std::string& token, const std::string& user,
                       const std::string& password) {
    httplib::Client client("127.0.0.1", dataPort_);
    client.set_basic_auth(user, password);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("X-Session", token);
    // A JSON string is sent as its raw text, not quoted, so a test can post a malformed body; any
    // other value is serialized.
    const std::string text = body.is_string() ? body.get<std::string>() : body.dump();
    auto result = client.Post(("/datasnap/" + path).c_str(), headers, text, "application/json");
    Reply reply;
    // Without an HTTP response the status stays 0, which no real reply carries.
    if (!result) return reply;
    reply.status = result->status;
    reply.raw = result->body;
    reply.headers = result->headers;
    // With exceptions off, a non-JSON body gives a discarded value instead of throwing; raw still
    // holds the text.
    reply.body = nlohmann::json::parse(result->body, nullptr, false);
    return reply;
}

Reply TestServer::open(const std::string& dataset, const nlohmann::json& params,
                       const std::string& token) {
    return post("open", {{"dataset", dataset}, {"params", params}}, token);
}

Reply TestServer::execute(const std::string& dataset, const nlohmann::json& params,
                          const std::string& token) {
    return post("execute", {{"dataset", dataset}, {"params", params}}, token);
}

std::string TestServer::login(const std::string& login, const std::string& password) {
    const auto reply = post("login", {{"login", login}, {"password", password}});
    // EXPECT records a failure but does not return, so the lines below still run.
    EXPECT_EQ(reply.status, 200) << reply.raw;
    EXPECT_TRUE(reply.body.contains("token")) << reply.raw;
    return reply.body.value("token", "");
}

httplib::Client TestServer::documentClient() const {
    return httplib::Client("127.0.0.1", docPort_);
}

void addRatedPupils(TestDatabase& database, int count) {
    const std::string pupils = " FROM seq_1_to_" + std::to_string(count);
    database.run(
        "INSERT INTO gor_users (id, roleID, surname, name, patronymic, email, password, "
        "areaID) SELECT 20000+seq, 4, CONCAT('Участникова', seq), 'Мария', 'Ивановна', "
        "CONCAT('p', seq, '@demo.arm'), '', 1" +
        pupils);
    database.run(
        "INSERT INTO gor_application (id, userID, educationlListID, periodID, "
        "levelolimpID, statusparticipantID, classStudy, schoolID, result) SELECT "
        "30000+seq, 20000+seq, 30, 7, 3, 4, 10, 101, seq" +
        pupils);
}

}  // namespace arm::test
