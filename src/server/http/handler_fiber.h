#pragma once
// A handler's work on a fiber of the I/O thread that read its request. While it waits (for the
// database, a pause) the thread serves the other connections, and the work goes on where the
// connection's strand runs next; work that blocks long (a mail server) goes to a worker.
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <functional>
#include <memory>

#include "fiber.h"
#include "stream.h"
#include "waits.h"

namespace arm::server {

class HandlerFiber final : public Waits, public std::enable_shared_from_this<HandlerFiber> {
  public:
    // `running` counts the handlers running on I/O threads now; the caller has counted this one
    // in for its start.
    HandlerFiber(Executor strand, boost::asio::thread_pool& workers,
                 std::atomic<unsigned>& running, std::function<void()> work);

    // Runs the work until its first wait or its end; true when it has ended.
    bool start();
    // Once the work has ended (after start() said it had not): `done`, on the strand.
    void whenEnded(std::function<void()> done) { ended_ = std::move(done); }

    Ready socket(std::unique_ptr<Watch>& watch, int fd, bool read, bool write,
                 int timeoutMs) override;
    void sleep(std::chrono::milliseconds pause) override;
    void blocking(const std::function<void()>& work) override;

  private:
    using Resume = std::function<void()>;
    // Runs the work until it waits again or ends; `counted`: the caller has counted it running.
    void step(bool counted);
    // From the work: gives the thread back; `begin` then starts what calls the resumption.
    void await(std::function<void(Resume)> begin);

    Executor strand_;
    boost::asio::thread_pool& workers_;
    std::atomic<unsigned>& running_;
    Fiber fiber_;
    std::function<void(Resume)> pending_;
    std::function<void()> ended_;
    bool done_ = false;
};

}  // namespace arm::server
