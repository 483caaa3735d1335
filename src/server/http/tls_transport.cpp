// TLS under a connection's stream: the only file that compiles the TLS operations.
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "stream.h"

namespace arm::server {
namespace {

namespace asio = boost::asio;

class TlsTransport final : public Transport {
  public:
    TlsTransport(Socket socket, asio::ssl::context& tls) : stream_(std::move(socket), tls) {}
    Socket& socket() override { return stream_.next_layer(); }
    void readSome(asio::mutable_buffer into, Completion done) override {
        stream_.async_read_some(into, std::move(done));
    }
    void writeSome(const WriteBuffers& from, Completion done) override {
        stream_.async_write_some(from, std::move(done));
    }
    Task<bool> start(Deadline& deadline) override {
        boost::system::error_code ec;
        deadline.begin();
        co_await stream_.async_handshake(asio::ssl::stream_base::server,
                                         asio::redirect_error(await, ec));
        deadline.end(ec);
        co_return !ec;
    }
    Task<void> closeGracefully(Deadline& deadline) override {
        boost::system::error_code ec;
        socket().set_option(asio::socket_base::linger(false, 0), ec);
        deadline.expiresAfter(std::chrono::seconds(2));
        deadline.begin();
        co_await stream_.async_shutdown(asio::redirect_error(await, ec));
        deadline.end(ec);
    }

  private:
    boost::beast::ssl_stream<Socket> stream_;
};

}  // namespace

std::unique_ptr<Transport> tlsTransport(Socket socket, asio::ssl::context& tls) {
    return std::make_unique<TlsTransport>(std::move(socket), tls);
}

}  // namespace arm::server
