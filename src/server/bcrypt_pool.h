#pragma once
// bcrypt on threads of its own, one per core, behind a bounded queue: when the queue is full a
// request is refused at once with 503, and no other request ever waits behind bcrypt.
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <future>
#include <string>
#include <type_traits>

#include "catalog/catalog.h"

namespace arm::server {

class BcryptPool {
  public:
    BcryptPool(unsigned threads, unsigned queue) : pool_(threads), limit_(threads + queue) {}

    // Runs the hashing on the pool and waits for its result; `busy` is the refusal's text.
    template <typename Work>
    auto run(Work work, const std::string& busy) -> std::invoke_result_t<Work> {
        if (taken_.fetch_add(1) >= limit_) {
            --taken_;
            throw ServiceError(503, busy);
        }
        struct Release {
            std::atomic<unsigned>& taken;
            ~Release() { --taken; }
        } release{taken_};
        std::packaged_task<std::invoke_result_t<Work>()> task(std::move(work));
        auto result = task.get_future();
        boost::asio::post(pool_, [&task] { task(); });
        return result.get();
    }

  private:
    boost::asio::thread_pool pool_;
    const unsigned limit_;  // running and waiting
    std::atomic<unsigned> taken_{0};
};

inline constexpr const char* kLoginBusy = "Сервер перегружен, повторите вход через минуту";

}  // namespace arm::server
