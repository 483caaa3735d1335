#include "bcrypt_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "catalog/catalog.h"
#include "core/password.h"
#include "core/text.h"

namespace arm::server {

namespace {

constexpr long kShortestRetrySeconds = 5;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

BcryptPool::BcryptPool(unsigned threads, double maxWaitSeconds)
    : threadCount_(std::max(1u, threads)), maxWaitSeconds_(maxWaitSeconds) {
    // The first estimate of a hash's time: one hash of the cost new passwords get.
    const auto started = std::chrono::steady_clock::now();
    HashPassword("calibration");
    secondsPerHash_ = secondsSince(started);
    for (unsigned i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { serve(); });
}

BcryptPool::~BcryptPool() {
    stop();
}

void BcryptPool::stop() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(waiting_);
    }
    ready_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    // Handed back to their stopped listeners unhashed: they end with them.
    for (auto& job : dropped) job.pending->done();
}

void BcryptPool::refuseWhenFull(const std::string& busy) const {
    const double wait = static_cast<double>(waiting_.size()) * secondsPerHash_ / threadCount_;
    if (!stopping_ && wait <= maxWaitSeconds_) return;
    // Come back once the hashes queued now are done: by then the queue has room again. Never
    // sooner than a few seconds, so that a refused storm does not come straight back.
    const long after = std::max(kShortestRetrySeconds, static_cast<long>(std::ceil(wait)));
    throw ServiceError(503, busy + " через " + waitInWords(after), {}, after);
}

std::uint64_t BcryptPool::submitted() {
    std::lock_guard lock(mutex_);
    return submitted_;
}

std::size_t BcryptPool::queued() {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

void BcryptPool::admit(const std::string& busy) {
    std::lock_guard lock(mutex_);
    refuseWhenFull(busy);
}

std::shared_ptr<Pending> BcryptPool::submit(std::function<void()> work, const std::string& busy) {
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard lock(mutex_);
        refuseWhenFull(busy);
        waiting_.push_back({std::move(work), pending, std::chrono::steady_clock::now()});
        ++submitted_;
    }
    ready_.notify_one();
    return pending;
}

void BcryptPool::serve() {
    // Below everything else: a login storm takes the spare processor time, and a request to
    // answer takes the processor from a hash at once.
    const sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        const auto started = std::chrono::steady_clock::now();
        waits_.observe(std::chrono::duration<double>(started - job.queued).count());
        job.work();
        const double seconds = secondsSince(started);
        {
            std::lock_guard lock(mutex_);
            secondsPerHash_ = 0.9 * secondsPerHash_ + 0.1 * seconds;
        }
        job.pending->done();
    }
}

}  // namespace arm::server
