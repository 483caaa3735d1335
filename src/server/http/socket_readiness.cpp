#include "socket_readiness.h"

#include <memory>

#include <boost/system/system_error.hpp>

namespace arm::server {
namespace {

namespace detail = boost::asio::detail;

// One wait. It owns itself: done, cancelled or dropped by a context that shuts down, it is freed.
class ReadinessOp final : public detail::reactor_op {
  public:
    ReadinessOp(SocketReadiness::Done then, void* waiting, bool write)
        : reactor_op(boost::system::error_code(), &perform, &complete),
          then_(then),
          waiting_(waiting),
          write_(write) {}

  private:
    // Nothing to do when the socket is ready: its owner reads or writes next. "Exhausted" keeps
    // the reactor from ending the next read wait at once until another edge comes.
    static status perform(detail::reactor_op*) { return done_and_exhausted; }
    static void complete(void* owner, detail::operation* base, const boost::system::error_code&,
                         std::size_t) {
        std::unique_ptr<ReadinessOp> op(static_cast<ReadinessOp*>(base));
        if (owner != nullptr) op->then_(op->waiting_, op->write_, op->ec_);
    }

    SocketReadiness::Done then_;
    void* waiting_;
    bool write_;
};

}  // namespace

SocketReadiness::SocketReadiness(boost::asio::io_context& io, int fd)
    : reactor_(boost::asio::use_service<detail::reactor>(io)), fd_(fd) {
    reactor_.init_task();  // the context runs the reactor from now on, as for its own sockets
    if (const int error = reactor_.register_descriptor(fd_, data_)) {
        reactor_.cleanup_descriptor_data(data_);
        throw boost::system::system_error(error, boost::system::system_category(),
                                          "watching a database socket");
    }
}

SocketReadiness::~SocketReadiness() {
    reactor_.deregister_descriptor(fd_, data_, false);
    reactor_.cleanup_descriptor_data(data_);
}

void SocketReadiness::wait(bool write, Done then, void* waiting) {
    // A read wait may be done at once (speculatively), a write wait only when the reactor says.
    reactor_.start_op(write ? detail::reactor::write_op : detail::reactor::read_op, fd_, data_,
                      new ReadinessOp(then, waiting, write), false, !write);
}

void SocketReadiness::cancel() {
    reactor_.cancel_ops(fd_, data_);
}

}  // namespace arm::server
