#include "bcrypt_pool.h"

#include <sys/resource.h>
#include <unistd.h>

namespace arm::server {

BcryptPool::BcryptPool(unsigned threads, unsigned queue) : queue_(queue) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

BcryptPool::~BcryptPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
}

void BcryptPool::serve() {
    // Below the threads that answer requests: a login storm takes the spare processor time.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            work = std::move(waiting_.front());
            waiting_.pop_front();
        }
        work();
    }
}

}  // namespace arm::server
