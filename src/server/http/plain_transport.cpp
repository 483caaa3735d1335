// Plain TCP under a connection's stream.
#include <boost/asio/defer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>

#include "stream.h"

namespace arm::server {
namespace {

namespace asio = boost::asio;

class PlainTransport final : public Transport {
  public:
    explicit PlainTransport(Socket socket) : stream_(std::move(socket)) {
        boost::system::error_code ec;
        stream_.socket().non_blocking(true, ec);
    }
    TimedStream& timed() override { return stream_; }
    void readSome(asio::mutable_buffer into, Completion done) override {
        stream_.async_read_some(into, std::move(done));
    }
    // A reply that fits the socket's buffer (the usual one) is written at once, and the
    // connection's coroutine goes on after this step of its strand, on this thread: no other
    // thread is woken to finish the write. The rest, if any, waits for the socket under the
    // deadline.
    void writeSome(const WriteBuffers& from, Completion done) override {
        boost::system::error_code ec;
        const std::size_t wrote = stream_.socket().write_some(from, ec);
        if (ec == asio::error::would_block) {
            stream_.async_write_some(from, std::move(done));
            return;
        }
        const Executor executor = done.get_executor();
        asio::defer(executor, [done = std::move(done), ec, wrote]() mutable { done(ec, wrote); });
    }
    Task<bool> start() override { co_return true; }
    Task<void> closeGracefully() override {
        boost::system::error_code ec;
        stream_.socket().set_option(asio::socket_base::linger(false, 0), ec);
        stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        co_return;
    }

  private:
    TimedStream stream_;
};

}  // namespace

std::unique_ptr<Transport> plainTransport(Socket socket) {
    return std::make_unique<PlainTransport>(std::move(socket));
}

}  // namespace arm::server
