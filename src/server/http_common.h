#pragma once
// What both listeners share: the HTTP server (plain or TLS), JSON replies and the request log.
#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace arm::server {

// A plain server, or a TLS one when a certificate and key are given.
std::unique_ptr<httplib::Server> makeServer(const std::string& cert, const std::string& key,
                                            unsigned threads);

void replyJson(httplib::Response& res, int status, const nlohmann::json& body);
void replyError(httplib::Response& res, int status, const std::string& message);

// Runs a handler, turns every failure into an {"error": text} reply, and writes one log line
// (method, path, dataset, status, milliseconds). `what` is filled in by the handler.
void guarded(const httplib::Request& req, httplib::Response& res,
             const std::function<void(std::string& what)>& handler);

}  // namespace arm::server
