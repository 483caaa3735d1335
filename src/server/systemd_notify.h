#pragma once
// The service manager's readiness protocol (sd_notify): one datagram to the socket named in
// NOTIFY_SOCKET, which systemd sets for a unit of Type=notify. Nothing happens without it.
#include <string>

namespace arm::server {

// Sends "READY=1", "STOPPING=1" and the like; false when there is no socket or it failed.
// A name starting with '@' is an abstract socket (Linux).
bool notifyServiceManager(const std::string& state);

}  // namespace arm::server
