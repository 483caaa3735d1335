#include "log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

namespace arm::server {

std::string escapeControls(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
            continue;
        }
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

void logLine(const std::string& text) {
    static std::mutex mutex;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    const std::string line = escapeControls(text);
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
}

void logOccasionally(const std::string& kind, const std::string& text) {
    using Clock = std::chrono::steady_clock;
    struct Kind {
        Clock::time_point last;
        unsigned long left = 0;
    };
    static std::mutex mutex;
    static std::map<std::string, Kind> kinds;
    unsigned long left;
    {
        std::lock_guard lock(mutex);
        Kind& k = kinds[kind];
        const auto now = Clock::now();
        if (k.last != Clock::time_point{} && now - k.last < std::chrono::seconds(10)) {
            ++k.left;
            return;
        }
        k.last = now;
        left = k.left;
        k.left = 0;
    }
    logLine(text + (left ? " (" + std::to_string(left) + " more like it left out)" : ""));
}

}  // namespace arm::server
