#include "outage_log.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "log.h"

namespace arm::server {
namespace {

using Clock = std::chrono::steady_clock;

struct Outage {
    std::atomic<bool> on{false};
    std::mutex mutex;
    Clock::time_point began, told;
    unsigned long refused = 0, since = 0;  // in all, and since the last line
};

Outage& outage() {
    static Outage o;
    return o;
}

long secondsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - t).count();
}

}  // namespace

void databaseOutageRefused(const std::string& what) {
    Outage& o = outage();
    std::lock_guard lock(o.mutex);
    const auto now = Clock::now();
    if (!o.on) {
        o.on = true;
        o.began = o.told = now;
        o.refused = 1;
        o.since = 0;
        logLine("database unreachable (" + what + "): requests are answered 503 until it answers");
        return;
    }
    ++o.refused;
    ++o.since;
    if (now - o.told >= std::chrono::seconds(10)) {
        logLine("database still unreachable after " + std::to_string(secondsSince(o.began)) +
                " s: " + std::to_string(o.since) + " requests refused in the last " +
                std::to_string(secondsSince(o.told)) + " s (" + what + ")");
        o.told = now;
        o.since = 0;
    }
}

void databaseOutageServed() {
    Outage& o = outage();
    if (!o.on.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(o.mutex);
    if (!o.on) return;
    o.on = false;
    logLine("database answers again after " + std::to_string(secondsSince(o.began)) + " s; " +
            std::to_string(o.refused) + " requests were refused meanwhile");
}

}  // namespace arm::server
