#include "log.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

namespace arm::server {

std::string escapeControls(std::string_view text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The characters that break or turn a line though they are no C0 control: NEL, the line
        // and paragraph separators, the bidirectional overrides and isolates.
        const auto next = [&](std::size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        };
        const bool nel = byte == 0xc2 && next(1) == 0x85;
        const bool separatorOrBidi =
            byte == 0xe2 && ((next(1) == 0x80 && next(2) >= 0xa8 && next(2) <= 0xae) ||
                             (next(1) == 0x81 && next(2) >= 0xa6 && next(2) <= 0xa9));
        if (nel || separatorOrBidi) {
            const unsigned code =
                nel ? 0x85u : 0x2000u + ((next(1) & 0x3fu) << 6) + (next(2) & 0x3fu);
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += digits[(code >> shift) & 15];
            i += nel ? 1 : 2;
            continue;
        }
        if (byte >= 0x20 && byte != 0x7f) {
            out += text[i];
            continue;
        }
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

std::string shortened(std::string_view text, std::size_t most) {
    std::size_t at = 0;
    for (std::size_t shown = 0; at < text.size() && shown < most; ++shown) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80) ++at;
    }
    if (at >= text.size()) return std::string(text);
    return std::string(text.substr(0, at)) + "… (" + std::to_string(text.size()) + " bytes)";
}

namespace {

std::string stamped(const std::string& text) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &tm);
    std::string line = stamp + escapeControls(text);
    // Added after the escaping, which would otherwise turn it into \x0a.
    line += '\n';
    return line;
}

void writeAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) return;  // standard error is gone: nothing to tell it
        // write may take just part of the bytes; the next round goes on from there.
        done += static_cast<std::size_t>(wrote);
    }
}

// Standard error and the lines gathered for it. The writer thread starts with the first
// gathered line and ends with the process, writing what is left.
class ErrorLog {
  public:
    ~ErrorLog() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        // Joined without holding the mutex, which the writer needs in order to finish. If
        // stopping_ was set before the writer's first check, it leaves without writing, and the
        // flush below picks up its lines.
        if (writer_.joinable()) writer_.join();
        flush();
    }

    void write(const std::string& line) {
        std::lock_guard lock(mutex_);
        writeAll(std::exchange(gathered_, {}) + line);
    }

    void gather(const std::string& line) {
        std::lock_guard lock(mutex_);
        // The writer sleeps without a time limit only while nothing is gathered, so just the line
        // that ends the emptiness has to wake it. A newly started writer needs no wake: it finds
        // the text when it first checks.
        const bool first = gathered_.empty();
        gathered_ += line;
        if (!writer_.joinable())
            writer_ = std::thread([this] { writeGathered(); });
        else if (first)
            wake_.notify_one();
    }

    void flush() {
        std::lock_guard lock(mutex_);
        writeAll(std::exchange(gathered_, {}));
    }

  private:
    // Sleeps while nothing is gathered (an idle server wakes no thread), then lets the lines of
    // the next 50 ms join the first before it writes them all.
    void writeGathered() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            wake_.wait(lock, [this] { return stopping_ || !gathered_.empty(); });
            // Both waits release the mutex, which lets other threads add lines meanwhile. Stopping
            // cuts the 50 ms short; if write or flush emptied the text in between, there is simply
            // nothing to write.
            wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_; });
            writeAll(std::exchange(gathered_, {}));
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::string gathered_;
    bool stopping_ = false;
    std::thread writer_;
};

ErrorLog& errorLog() {
    // Built on first use; its destructor at normal process exit writes the remaining lines.
    static ErrorLog log;
    return log;
}

}  // namespace

void logLine(const std::string& text) {
    errorLog().write(stamped(text));
}

void logRequest(const std::string& text) {
    errorLog().gather(stamped(text));
}

void flushLog() {
    errorLog().flush();
}

void logOccasionally(const std::string& kind, const std::string& text) {
    using Clock = std::chrono::steady_clock;
    struct Kind {
        Clock::time_point last;
        unsigned long left = 0;
    };
    static std::mutex mutex;
    // Entries are never removed, so kind should come from a small fixed set, not from request
    // data.
    static std::map<std::string, Kind> kinds;
    unsigned long left;
    {
        std::lock_guard lock(mutex);
        Kind& k = kinds[kind];
        const auto now = Clock::now();
        // A zero time marks a kind not logged yet; its first event is written whatever the clock
        // reads. The ten seconds run from the last written line: events at 0, 3, 7 and 12 s give a
        // line, two counted, then a line with "2 more".
        if (k.last != Clock::time_point{} && now - k.last < std::chrono::seconds(10)) {
            ++k.left;
            return;
        }
        k.last = now;
        left = k.left;
        k.left = 0;
    }
    // Called after the lock is released, so a slow write does not hold up other callers of this
    // function.
    logLine(text + (left ? " (" + std::to_string(left) + " more like it left out)" : ""));
}

}  // namespace arm::server
