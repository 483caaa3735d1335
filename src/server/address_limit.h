#pragma once
// Misses of the lookups that need no session (an unknown login to recover, a taken one asked for
// a code, a login looked up), counted per client address in this process within a window: past
// the limit the address is refused for the rest of the window, told how long in words.
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace arm::server {

class AddressLimit {
  public:
    AddressLimit(unsigned most, unsigned windowSeconds) : most_(most), window_(windowSeconds) {}

    // A ServiceError (429, the wait in words and in Retry-After) when the address is over.
    void check(const std::string& address);
    void count(const std::string& address);

  private:
    using Clock = std::chrono::steady_clock;
    void forgetOld(std::deque<Clock::time_point>& times, Clock::time_point now) const;

    const unsigned most_;
    const std::chrono::seconds window_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> misses_;
};

}  // namespace arm::server
