#pragma once
// The replies of the lists every pupil shares (the rating, the olympiads, the current period),
// kept for a few seconds: on a morning of thousands of pupils each list costs the database one
// query per few seconds, whatever the number of opens. A change shows within that time.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace arm::server {

struct SharedReply {
    std::string plain;
    std::string gzipped;  // made once for a kept reply, for the clients that take gzip
};

class SharedReplies {
  public:
    // seconds: how long a reply is kept (0: never); at most `capacity` replies are kept.
    explicit SharedReplies(unsigned seconds, std::size_t capacity = 512);

    // The reply kept under `key`, else the one `make` returns, kept for the next callers. When a
    // kept reply is old, one caller makes it anew while the others are given the old one.
    std::shared_ptr<const SharedReply> get(const std::string& key,
                                           const std::function<std::string()>& make);

  private:
    using Clock = std::chrono::steady_clock;
    struct Kept {
        std::shared_ptr<const SharedReply> reply;
        Clock::time_point made;
        bool remaking = false;
    };
    std::shared_ptr<const SharedReply> keep(const std::string& key, std::string plain);

    const Clock::duration life_;
    const std::size_t capacity_;
    std::mutex mutex_;
    std::map<std::string, Kept> kept_;
};

}  // namespace arm::server
