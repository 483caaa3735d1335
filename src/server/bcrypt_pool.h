#pragma once
// bcrypt on threads of its own, one per core and at a lower priority. A request waiting for its
// hash holds no worker thread (it is resumed when the hash is done), so the queue is bounded by
// time instead: a hash is refused with 503 at once when it would wait longer than the limit,
// judged by the rate the threads have been hashing at.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/message.h"
#include "metrics.h"

namespace arm::server {

class BcryptPool {
  public:
    BcryptPool(unsigned threads, double maxWaitSeconds);
    ~BcryptPool();

    // Refuses with 503 while a hash queued now would wait longer than the limit: `busy` followed
    // by when to come back ("… через 40 с"), the same time in Retry-After.
    void admit(const std::string& busy);
    // Queues `work` (which must not throw), refusing like admit(); the Pending is done once the
    // work has run.
    std::shared_ptr<Pending> submit(std::function<void()> work, const std::string& busy);
    // How many hashes have been queued since the start.
    std::uint64_t submitted();
    // How many wait for a thread now, and how long each waited before its hash began.
    std::size_t queued();
    const Histogram& waits() const { return waits_; }
    // Waits for the hashes running and hands the others back unhashed. Called once the
    // listeners stopped and before they go, so that every waiting request ends with them.
    void stop();

  private:
    struct Job {
        std::function<void()> work;
        std::shared_ptr<Pending> pending;
        std::chrono::steady_clock::time_point queued;
    };
    void refuseWhenFull(const std::string& busy) const;  // with mutex_ held
    void serve();

    const unsigned threadCount_;
    const double maxWaitSeconds_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> waiting_;
    double secondsPerHash_;  // a moving average of one thread's hashes
    bool stopping_ = false;
    std::uint64_t submitted_ = 0;
    Histogram waits_ = Metrics::latency();
    std::vector<std::thread> threads_;
};

inline constexpr const char* kLoginBusy = "Сервер перегружен, повторите вход";

}  // namespace arm::server
