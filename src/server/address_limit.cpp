#include "address_limit.h"

#include "catalog/catalog.h"

namespace arm::server {

void AddressLimit::forgetOld(std::deque<Clock::time_point>& times, Clock::time_point now) const {
    while (!times.empty() && now - times.front() >= window_) times.pop_front();
}

void AddressLimit::check(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto found = misses_.find(address);
    if (found == misses_.end()) return;
    const auto now = Clock::now();
    forgetOld(found->second, now);
    if (found->second.size() < most_) return;
    const auto left =
        std::chrono::duration_cast<std::chrono::seconds>(found->second.front() + window_ - now);
    const long minutes = std::max<long>(1, static_cast<long>((left.count() + 59) / 60));
    throw ServiceError(429,
                       "Слишком много запросов с Вашего адреса в сети. Повторите попытку через " +
                           std::to_string(minutes) + " мин.",
                       "", std::max<long>(1, static_cast<long>(left.count())));
}

void AddressLimit::count(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    // The addresses whose misses are all old go, so that many strangers cost no lasting memory.
    if (misses_.size() > 10000)
        for (auto it = misses_.begin(); it != misses_.end();) {
            forgetOld(it->second, now);
            it = it->second.empty() ? misses_.erase(it) : std::next(it);
        }
    misses_[address].push_back(now);
}

}  // namespace arm::server
