#pragma once
// A database out of reach fails every request until it is back: thousands a second. The log
// tells the outage when it begins, counts it every ten seconds while it lasts, and tells its end
// with the first request served again, instead of a line per refused request.
#include <string>

namespace arm::server {

// A request refused because the database could not be reached (`what`: the connector's words).
void databaseOutageRefused(const std::string& what);
// A request served: ends an outage being told (one atomic read when there is none).
void databaseOutageServed();

}  // namespace arm::server
