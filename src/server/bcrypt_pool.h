#pragma once
// bcrypt on threads of its own, one per core and at a lower priority, behind a bounded queue:
// when the queue is full a request is refused at once with 503. A request waiting for bcrypt
// holds a worker thread, so the queue stays well below the workers: the other requests never
// wait behind bcrypt.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "catalog/catalog.h"

namespace arm::server {

class BcryptPool {
  public:
    BcryptPool(unsigned threads, unsigned queue);
    ~BcryptPool();

    // Runs the hashing on the pool and waits for its result; `busy` is the refusal's text.
    template <typename Work>
    auto run(Work work, const std::string& busy) -> std::invoke_result_t<Work> {
        std::packaged_task<std::invoke_result_t<Work>()> task(std::move(work));
        auto result = task.get_future();
        {
            std::lock_guard lock(mutex_);
            if (waiting_.size() >= queue_) throw ServiceError(503, busy);
            waiting_.push_back([&task] { task(); });
        }
        ready_.notify_one();
        return result.get();
    }

    // Refuses at once while the queue is full, before a request does any other work.
    void admit(const std::string& busy) {
        std::lock_guard lock(mutex_);
        if (waiting_.size() >= queue_) throw ServiceError(503, busy);
    }

  private:
    void serve();
    const std::size_t queue_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> waiting_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

inline constexpr const char* kLoginBusy = "Сервер перегружен, повторите вход через минуту";

}  // namespace arm::server
