#pragma once
// A connection's deadline, kept lazily: moving it is a store, not a timer operation. One timer
// per connection wakes at the earliest time the deadline may pass, moves on to the deadline when
// that was put later meanwhile, and cuts the connection (closes its socket) only when a read or
// a write is under way past the deadline, as a handler's own time is not the client's.
//
// Its reads and writes end with beast's timeout once the connection was cut. Used on the
// connection's strand only.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>
#include <memory>

namespace arm::server {

using Executor = boost::asio::strand<boost::asio::io_context::executor_type>;
using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, Executor>;

class Deadline {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Deadline(Socket& socket);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // The reads and writes from now on end by `after` from now (none: no limit).
    void expiresAfter(Clock::duration after);

    // A read or write begins: one whose deadline has already passed is cut at once.
    void begin();
    // It ended with `ec`: the timeout when the connection was cut.
    boost::system::error_code end(boost::system::error_code ec);

  private:
    void arm(Clock::time_point when);
    void cut();

    Socket& socket_;
    Clock::time_point at_ = Clock::time_point::max();
    // The timer, shared with its wait's handler: a handler that outlives the connection finds
    // no owner and touches nothing.
    struct Timer {
        boost::asio::steady_timer timer;
        Deadline* owner;
        bool armed = false;
    };
    std::shared_ptr<Timer> timer_;
    int underWay_ = 0;
    bool cut_ = false;
};

}  // namespace arm::server
