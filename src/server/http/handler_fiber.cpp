#include "handler_fiber.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "socket_readiness.h"

namespace arm::server {
namespace {

namespace asio = boost::asio;

struct DescriptorWatch;

// The sockets watched with one I/O context. They belong to database connections, which outlive
// the listener: when its context shuts down, every watch lets go of it first.
struct Watches {
    std::mutex mutex;
    std::unordered_set<DescriptorWatch*> live;
    std::atomic<bool> shut{false};
};

class WatchService final : public asio::execution_context::service {
  public:
    static inline asio::execution_context::id id;
    explicit WatchService(asio::execution_context& context) : service(context) {}
    const std::shared_ptr<Watches>& watches() const { return watches_; }
    void shutdown() override;

  private:
    std::shared_ptr<Watches> watches_ = std::make_shared<Watches>();
};

// A socket of another's (the database connector's) registered with an I/O context once: it is
// waited for at every statement. Let go of, not closed, at the end: the socket is its owner's.
//
// A wait's time limit is kept by one timer per socket, set when a wait starts and none is set,
// and left to run when the wait ends in time: it is set again only when it fires, during a
// later wait. No timer is started and cancelled for each statement.
struct DescriptorWatch final : Waits::Watch {
    struct Deadline {
        std::mutex mutex;
        bool waiting = false;  // a wait is under way
        bool armed = false;    // the timer is set
        bool gone = false;     // the watch is gone (the timer's handler runs after it)
        std::chrono::steady_clock::time_point at;
    };

    DescriptorWatch(asio::io_context& io, int fd)
        : context(&io), watches(asio::use_service<WatchService>(io).watches()) {
        readiness.emplace(io, fd);
        timer.emplace(io);
        std::lock_guard lock(watches->mutex);
        watches->live.insert(this);
    }
    ~DescriptorWatch() override {
        {
            std::lock_guard lock(deadline->mutex);
            deadline->gone = true;
        }
        std::lock_guard lock(watches->mutex);
        if (watches->shut) return;
        watches->live.erase(this);
        letGo();
    }
    void letGo() {
        readiness.reset();
        timer.reset();
    }
    Place place() const override { return context; }
    bool serves(asio::io_context& io, int fd) {
        return !watches->shut.load() && context == &io && readiness->fd() == fd;
    }
    // With the deadline's lock held.
    void arm() {
        deadline->armed = true;
        timer->expires_at(deadline->at);
        timer->async_wait([this, d = deadline](boost::system::error_code ec) {
            std::lock_guard lock(d->mutex);
            d->armed = false;
            if (ec || d->gone || !d->waiting) return;
            if (std::chrono::steady_clock::now() >= d->at) {
                readiness->cancel();  // the wait ends with nothing ready
            } else {
                arm();
            }
        });
    }

    asio::io_context* context;
    std::shared_ptr<Watches> watches;
    std::shared_ptr<Deadline> deadline = std::make_shared<Deadline>();
    std::optional<SocketReadiness> readiness;
    std::optional<asio::steady_timer> timer;
};

void WatchService::shutdown() {
    std::lock_guard lock(watches_->mutex);
    for (DescriptorWatch* watch : watches_->live) watch->letGo();
    watches_->live.clear();
    watches_->shut = true;
}

}  // namespace

HandlerFiber::HandlerFiber(Executor strand, asio::thread_pool& workers,
                           std::atomic<unsigned>& running, std::atomic<unsigned>& runningHere,
                           unsigned onIo, std::function<void()> work)
    : strand_(std::move(strand)),
      workers_(workers),
      running_(running),
      runningHere_(runningHere),
      onIo_(onIo),
      fiber_(std::move(work)) {}

bool HandlerFiber::start() {
    goOn();
    return state_.load(std::memory_order_acquire) == Ended;
}

void HandlerFiber::whenEnded(std::function<void()> done) {
    done_ = std::move(done);
    if (state_.exchange(Awaited, std::memory_order_acq_rel) == Ended)
        asio::post(strand_, std::move(done_));
}

void HandlerFiber::goOn() {
    auto self = shared_from_this();
    if (running_.fetch_add(1, std::memory_order_relaxed) < onIo_) {
        runningHere_.fetch_add(1, std::memory_order_relaxed);
        asio::dispatch(strand_, [self] { self->step(true); });
    } else {
        running_.fetch_sub(1, std::memory_order_relaxed);
        asio::post(workers_, [self] { self->step(false); });
    }
}

void HandlerFiber::step(bool onIo) {
    stepOnIo_ = onIo;
    Waits* const outer = currentWaits();
    setCurrentWaits(this);
    const bool ended = fiber_.resume();
    setCurrentWaits(outer);
    if (onIo) {
        runningHere_.fetch_sub(1, std::memory_order_relaxed);
        running_.fetch_sub(1, std::memory_order_relaxed);
    }
    if (ended) {
        if (state_.exchange(Ended, std::memory_order_acq_rel) == Awaited)
            asio::dispatch(strand_, std::move(done_));
        return;
    }
    // Started only now that the fiber is off this thread (the resumption may come at once), and
    // on the strand, where the handlers of what it starts run: none of them before it is done.
    asio::dispatch(strand_, [self = shared_from_this(), pending = pending_] {
        pending.begin(pending.what, [self] { self->goOn(); });
    });
}

Waits::Ready HandlerFiber::socket(std::unique_ptr<Watch>& watch, int fd, bool read, bool write,
                                  int timeoutMs) {
    asio::io_context& io = strand_.get_inner_executor().context();
    auto* watched = dynamic_cast<DescriptorWatch*>(watch.get());
    if (watched == nullptr || !watched->serves(io, fd)) {
        watch.reset();
        auto made = std::make_unique<DescriptorWatch>(io, fd);
        watched = made.get();
        watch = std::move(made);
    }
    // Both waits started are ended (the first one to end cancels the other) before the work
    // goes on: their ends touch this frame.
    struct Waiting {
        HandlerFiber* self;
        DescriptorWatch* watched;
        Ready ready;
        int left;
        Resume resume;
    } waiting{this, watched, {}, int{read} + int{write}, {}};
    const SocketReadiness::Done ended = [](void* w, bool wrote, boost::system::error_code ec) {
        auto* state = static_cast<Waiting*>(w);
        asio::dispatch(state->self->strand_, [state, wrote, ec] {
            if (!ec) (wrote ? state->ready.write : state->ready.read) = true;
            if (--state->left > 0) return state->watched->readiness->cancel();
            {
                std::lock_guard lock(state->watched->deadline->mutex);
                state->watched->deadline->waiting = false;
            }
            // Off the frame first: the work goes on from here and may leave it.
            const Resume resume = std::move(state->resume);
            resume();
        });
    };
    auto begin = [&](Resume resume) {
        auto& deadline = *watched->deadline;
        std::lock_guard lock(deadline.mutex);
        deadline.waiting = true;
        if (timeoutMs >= 0) {
            deadline.at = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            if (!deadline.armed) watched->arm();
        }
        waiting.resume = std::move(resume);
        if (read) watched->readiness->wait(false, ended, &waiting);
        if (write) watched->readiness->wait(true, ended, &waiting);
    };
    await(begin);
    return waiting.ready;
}

void HandlerFiber::sleep(std::chrono::milliseconds pause) {
    asio::steady_timer timer(strand_.get_inner_executor().context(), pause);
    auto begin = [&](Resume resume) {
        timer.async_wait([resume](boost::system::error_code) { resume(); });
    };
    await(begin);
}

void HandlerFiber::blocking(const std::function<void()>& work) {
    if (!stepOnIo_) return work();  // on a worker already
    std::exception_ptr failed;
    auto begin = [&](Resume resume) {
        asio::post(workers_, [&, resume] {
            try {
                work();
            } catch (...) {
                failed = std::current_exception();
            }
            resume();
        });
    };
    await(begin);
    if (failed) std::rethrow_exception(failed);
}

}  // namespace arm::server
