#pragma once
// The cores this process may run on: its CPU affinity (what a container, a systemd CPUAffinity
// or taskset gives it), not the machine's count. At least 1.
namespace arm::server {

unsigned usableCores();

}  // namespace arm::server
