#pragma once
// What both listeners share: the HTTP server (plain or TLS), JSON replies and the request log.
#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace arm::server {

// A listener: a plain server, or a TLS one when a certificate and key are given, whose queue of
// waiting connections is wide enough for a whole region connecting at once.
class Listener {
  public:
    Listener(const std::string& cert, const std::string& key, unsigned threads);
    httplib::Server& server() { return *server_; }
    // Port 0 takes any free port. False when the address cannot be bound.
    bool bind(const std::string& host, unsigned port);
    int port() const { return port_; }
    void run() { server_->listen_after_bind(); }
    void stop() { server_->stop(); }

  private:
    std::unique_ptr<httplib::Server> server_;
    std::shared_ptr<int> socket_ = std::make_shared<int>(-1);
    int port_ = 0;
};

void replyJson(httplib::Response& res, int status, const nlohmann::json& body);
void replyError(httplib::Response& res, int status, const std::string& message,
                const std::string& reason = {});

// Runs a handler, turns every failure into an {"error": text} reply, and writes one log line
// (method, path, dataset, status, milliseconds). `what` is filled in by the handler.
void guarded(const httplib::Request& req, httplib::Response& res,
             const std::function<void(std::string& what)>& handler);

}  // namespace arm::server
