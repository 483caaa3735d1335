#pragma once
// A socket of another's (the database connector's) registered with an I/O context's reactor, to
// wait for it to become readable or writable.
//
// A read wait makes no system call of its own. asio's async_wait re-arms the descriptor
// (epoll_ctl) at every wait, for it cannot know that the socket was read dry; the connector asks
// to wait only once its read found nothing, so the reactor's next edge is the answer. When an
// edge came since the last wait, the wait ends at once, and the connector's read that follows
// tells whether anything is there: a read wait may end early, never late.
// A write wait asks the reactor for the real readiness: the end of a connect is told by it.
// The context first: the reactor's header needs its scheduler and concurrency hints whole.
#include <boost/asio/io_context.hpp>

#include <boost/asio/detail/reactor.hpp>
#include <boost/system/error_code.hpp>

namespace arm::server {

class SocketReadiness {
  public:
    // A wait's end, on the context's thread: `ec` is operation_aborted when it was cancelled.
    using Done = void (*)(void* waiting, bool write, boost::system::error_code ec);

    // Throws boost::system::system_error when the reactor refuses the socket.
    SocketReadiness(boost::asio::io_context& io, int fd);
    // Lets go of the socket without closing it. A wait still under way ends as cancelled, or,
    // when the context is shutting down, is dropped without its Done.
    ~SocketReadiness();
    SocketReadiness(const SocketReadiness&) = delete;
    SocketReadiness& operator=(const SocketReadiness&) = delete;

    void wait(bool write, Done then, void* waiting);
    // Ends the waits under way, each with operation_aborted.
    void cancel();
    int fd() const { return fd_; }

  private:
    boost::asio::detail::reactor& reactor_;
    boost::asio::detail::reactor::per_descriptor_data data_ = nullptr;
    const int fd_;
};

}  // namespace arm::server
