#pragma once
// What a process can serve with now, part by part, for /health and the metrics: the database
// (reached, its schema current), the disk of the appeals (written into, with room for an
// upload), the mail (its last message taken), the clock (the database's, within a few seconds).
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace arm::server {

struct Services;

// {"status": "ok" or "unhealthy", "database", "disk", "mail": "ok" or what is wrong,
//  "clockOffsetSeconds", "warnings": [...] when any}. Unhealthy (503 for a balancer) only when
// the database cannot serve: a full appeals disk or a failing mail server stops uploads or codes,
// not the region's tests, and is a warning.
nlohmann::json healthOf(Services& services);

}  // namespace arm::server
