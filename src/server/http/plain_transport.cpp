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
    explicit PlainTransport(Socket socket) : socket_(std::move(socket)) {
        boost::system::error_code ec;
        socket_.non_blocking(true, ec);
    }
    Socket& socket() override { return socket_; }
    void readSome(asio::mutable_buffer into, Completion done) override {
        socket_.async_read_some(into, std::move(done));
    }
    // A reply that fits the socket's buffer (the usual one) is written at once, and the
    // connection's coroutine goes on after this step of its strand, on this thread: no other
    // thread is woken to finish the write. The rest, if any, waits for the socket.
    void writeSome(const WriteBuffers& from, Completion done) override {
        boost::system::error_code ec;
        const std::size_t wrote = socket_.write_some(from, ec);
        if (ec == asio::error::would_block) {
            socket_.async_write_some(from, std::move(done));
            return;
        }
        const Executor executor = done.get_executor();
        asio::defer(executor, [done = std::move(done), ec, wrote]() mutable { done(ec, wrote); });
    }
    Task<bool> start(Deadline&) override { co_return true; }
    Task<void> closeGracefully(Deadline&) override {
        boost::system::error_code ec;
        socket_.set_option(asio::socket_base::linger(false, 0), ec);
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
        co_return;
    }

  private:
    Socket socket_;
};

}  // namespace

std::unique_ptr<Transport> plainTransport(Socket socket) {
    return std::make_unique<PlainTransport>(std::move(socket));
}

}  // namespace arm::server
