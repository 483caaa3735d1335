#pragma once
// arm-server's listeners (data, documents, admin) on free loopback ports over a fresh test
// database, and an HTTP client that talks to them as the workstation does.
#include <httplib.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "http_common.h"
#include "services.h"
#include "test_database.h"

namespace arm::test {

// The demo pupil ivanov@demo.arm, the one with results, works and appeals.
inline constexpr int kIvanov = 1204;

struct Reply {
    int status = 0;
    nlohmann::json body;
    std::string raw;
    httplib::Headers headers;
};

// Adds `count` pupils (ids 20001 on, area 1) to the demo's published rating of olympiad 30, with
// the results 1 to count: a rating whose reply is tens of kilobytes.
void addRatedPupils(TestDatabase& database, int count);

class TestServer {
  public:
    explicit TestServer(const std::function<void(server::Settings&)>& adjust = {});
    ~TestServer();

    TestDatabase database;
    server::Services& services() { return *services_; }
    int dataPort() const { return dataPort_; }
    int docPort() const { return docPort_; }
    int adminPort() const { return adminPort_; }

    // POST to the data service (path under /datasnap/), with the service credentials.
    Reply post(const std::string& path, const nlohmann::json& body, const std::string& token = "",
               const std::string& user = "vazuv", const std::string& password = "Pelmazu604!81");
    Reply open(const std::string& dataset, const nlohmann::json& params,
               const std::string& token = "");
    Reply execute(const std::string& dataset, const nlohmann::json& params,
                  const std::string& token = "");
    // Logs in and returns the session token; fails the test when the login does not succeed.
    std::string login(const std::string& login, const std::string& password);

    httplib::Client documentClient() const;

  private:
    std::unique_ptr<server::Services> services_;
    std::unique_ptr<server::Listener> data_, documents_, admin_;
    std::thread dataThread_, documentThread_, adminThread_;
    int dataPort_ = 0, docPort_ = 0, adminPort_ = 0;
};

}  // namespace arm::test
