#pragma once
#include "http/listener.h"
#include "services.h"

namespace arm::server {

// Routes of the data service under the context path: open, execute and the operations.
void mountDataService(Listener& server, Services& services);

}  // namespace arm::server
