#pragma once
// What both listeners' handlers share: JSON replies, and every failure turned into one.
#include <string>

#include <nlohmann/json.hpp>

#include "http/message.h"
#include "settings.h"

namespace arm::server {

// A request's body as a JSON object: a body of another type is refused with 415; anything but an
// object, or a text nested too deep to handle safely, with 400.
nlohmann::json parseRequestObject(const Request& req);

// The client's address: the peer's, or behind a trusted balancer the last one it forwarded.
std::string clientAddress(const Request& req, const std::vector<Network>& trustedProxies);

inline constexpr const char* kJsonType = "application/json; charset=utf-8";
void replyJson(Response& res, int status, const nlohmann::json& body);
void replyError(Response& res, int status, const std::string& message,
                const std::string& reason = {});
// Call inside a catch block: the failure being handled becomes an {"error": text} reply
// (refusals with their status; database errors 500, or 503 with Retry-After for an unreachable
// database and for a conflict of concurrent writes that outlasted the retries; the rest 500
// with a log line).
void replyFailure(Response& res);

}  // namespace arm::server
