#pragma once
// The admin listener, for the machine's own monitoring (loopback by default): GET /metrics in
// the Prometheus text format.
#include <string>

#include "http/listener.h"
#include "services.h"

namespace arm::server {

void mountAdmin(Listener& server, Services& services);

// What /metrics answers.
std::string metricsText(Services& services);

}  // namespace arm::server
