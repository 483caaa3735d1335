#pragma once
// How long a request that reached no server (or a busy one) waits before it goes again: 1, 2, 4,
// 8, 16 s, then every 30 s; or as long as the server's Retry-After asked (at most 5 min).
#include <algorithm>

namespace arm::client {

inline int retryPauseMs(int failures, long retryAfterSeconds = 0) {
    if (retryAfterSeconds > 0) return 1000 * static_cast<int>(std::min(retryAfterSeconds, 300L));
    return 1000 * std::min(30, 1 << std::clamp(failures - 1, 0, 5));
}

}  // namespace arm::client
