/*
 * Lets a test talk to a loopback port in plain bytes, below any HTTP library. The constructor
 * connects at once and the destructor closes the socket; in between the caller decides what to
 * send and when to read. Calls block, with reads bounded by a timeout, and failures come back as
 * values, not exceptions. exchange() runs the whole sequence for one request, and statusOf() reads
 * its reply.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace arm::test {

RawClient::RawClient(int port) : sock_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(sock_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval wait{30, 0};
    ::setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

RawClient::~RawClient() {
    ::close(sock_);
}

bool RawClient::send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test process. A partial send counts as failure too.
    return ::send(sock_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

std::string RawClient::receiveAll() {
    std::string out;
    char buffer[4096];
    ssize_t got;
    while ((got = ::recv(sock_, buffer, sizeof buffer, 0)) > 0) out.append(buffer, got);
    return out;
}

std::size_t RawClient::receiveSome(std::size_t most) {
    std::string buffer(most, '\0');
    const ssize_t got = ::recv(sock_, buffer.data(), most, 0);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

RawClient::State RawClient::state() const {
    // The kernel is asked for the TCP state, so nothing is read and waiting data stays in place.
    tcp_info info{};
    socklen_t size = sizeof info;
    ::getsockopt(sock_, IPPROTO_TCP, TCP_INFO, &info, &size);
    if (info.tcpi_state == TCP_CLOSE) return State::Reset;
    if (info.tcpi_state == TCP_CLOSE_WAIT) return State::Closed;
    return State::Open;
}

int statusOf(const std::string& reply) {
    // In "HTTP/1.1 200 OK" the code starts at offset 9, hence the three characters taken there.
    return reply.size() > 12 && reply.compare(0, 5, "HTTP/") == 0 ? std::stoi(reply.substr(9, 3))
                                                                  : 0;
}

std::string exchange(int port, const std::string& request) {
    RawClient client(port);
    if (!client.connected() || !client.send(request)) return {};
    return client.receiveAll();
}

}  // namespace arm::test
