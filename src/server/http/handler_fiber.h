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
    // `running` counts the handlers running on I/O threads now: at most `onIo` of them, so that
    // another I/O thread is left to the other connections; a step past that runs on a worker.
    // `runningHere` counts those of the strand's own thread.
    HandlerFiber(Executor strand, boost::asio::thread_pool& workers, std::atomic<unsigned>& running,
                 std::atomic<unsigned>& runningHere, unsigned onIo, std::function<void()> work);

    // Starts the work, here (the caller is on the strand) or on a worker; true when it has
    // ended already.
    bool start();
    // Once the work has ended (after start() said it had not): `done`, on the strand.
    void whenEnded(std::function<void()> done);

    Ready socket(std::unique_ptr<Watch>& watch, int fd, bool read, bool write,
                 int timeoutMs) override;
    void sleep(std::chrono::milliseconds pause) override;
    void blocking(const std::function<void()>& work) override;
    Place place() const override { return &strand_.get_inner_executor().context(); }

  private:
    using Resume = std::function<void()>;
    enum State { Running, Ended, Awaited };
    // The next step: on the strand when an I/O thread may take it, else on a worker.
    void goOn();
    // Runs the work until it waits again or ends.
    void step(bool onIo);
    // From the work: gives the thread back; `begin` then starts what calls the resumption. It
    // stays on the fiber's stack meanwhile: nothing is copied.
    template <class Begin>
    void await(Begin& begin) {
        pending_ = {[](void* b, Resume resume) { (*static_cast<Begin*>(b))(std::move(resume)); },
                    &begin};
        fiber_.suspend();
    }

    Executor strand_;
    boost::asio::thread_pool& workers_;
    std::atomic<unsigned>& running_;
    std::atomic<unsigned>& runningHere_;
    const unsigned onIo_;
    Fiber fiber_;
    struct Pending {
        void (*begin)(void* what, Resume resume) = nullptr;
        void* what = nullptr;
    } pending_;
    bool stepOnIo_ = false;
    std::function<void()> done_;
    std::atomic<State> state_{Running};
};

}  // namespace arm::server
