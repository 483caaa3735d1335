#include "fault_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace arm::test {

namespace {

int connectTo(int port) {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(sock);
        return -1;
    }
    return sock;
}

// Waits for a descriptor to be readable; false when the proxy stops first.
bool readable(int sock, const std::atomic<bool>& stopping) {
    while (!stopping) {
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) return true;
    }
    return false;
}

// One HTTP message (head and a Content-Length body) read whole from `sock` into `message`;
// false when the peer closed first or the proxy stops.
bool readMessage(int sock, std::string& buffer, std::string& message,
                 const std::atomic<bool>& stopping) {
    for (;;) {
        const auto headEnd = buffer.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            std::size_t length = 0;
            std::string head = buffer.substr(0, headEnd);
            for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (const auto at = head.find("content-length:"); at != std::string::npos)
                length = std::stoul(head.substr(at + 15));
            const std::size_t whole = headEnd + 4 + length;
            if (buffer.size() >= whole) {
                message = buffer.substr(0, whole);
                buffer.erase(0, whole);
                return true;
            }
        }
        if (!readable(sock, stopping)) return false;
        char chunk[16384];
        const ssize_t got = ::recv(sock, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

bool sendAll(int sock, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Closes with an RST instead of a FIN: the client sees its reply lost, not ended.
void reset(int sock) {
    linger hard{1, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(sock);
}

}  // namespace

FaultProxy::FaultProxy(int targetPort, bool raw) : target_(targetPort), raw_(raw) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("the fault proxy cannot listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

FaultProxy::~FaultProxy() {
    stopping_ = true;
    acceptor_.join();
    for (auto& connection : serving_) connection.join();
    ::close(listener_);
}

void FaultProxy::setRule(Rule rule) {
    std::lock_guard lock(mutex_);
    rule_ = std::move(rule);
}

int FaultProxy::seen(const std::string& marker) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& r : requests_) n += r.find(marker) != std::string::npos ? 1 : 0;
    return n;
}

FaultProxy::Fault FaultProxy::judge(const std::string& request) {
    std::lock_guard lock(mutex_);
    return rule_ ? rule_(request) : Fault::None;
}

void FaultProxy::acceptLoop() {
    while (readable(listener_, stopping_)) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) continue;
        ++connections_;
        serving_.emplace_back([this, client] { raw_ ? relay(client) : serve(client); });
    }
}

void FaultProxy::relay(int client) {
    const int upstream = connectTo(target_);
    char buffer[65536];
    while (upstream >= 0 && !stopping_) {
        pollfd both[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (::poll(both, 2, 100) <= 0) continue;
        const int from = (both[0].revents != 0) ? client : upstream;
        const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
        if (got <= 0 || !sendAll(from == client ? upstream : client,
                                 std::string(buffer, static_cast<std::size_t>(got))))
            break;
    }
    if (upstream >= 0) ::close(upstream);
    ::close(client);
}

void FaultProxy::serve(int client) {
    int upstream = -1;
    std::string fromClient, fromServer, request, reply;
    while (readMessage(client, fromClient, request, stopping_)) {
        // A request sent as to a proxy names the whole address: the server is given its path.
        if (const auto space = request.find(' '); request.compare(space + 1, 7, "http://") == 0) {
            const auto path = request.find('/', space + 8);
            request.erase(space + 1, path - space - 1);
            ++asToAProxy_;
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        Fault fault = judge(request);
        while (fault == Fault::Hold && !stopping_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            fault = judge(request);
        }
        if (fault == Fault::Refuse) {
            const std::string body = R"({"error":"Сервер временно недоступен"})";
            sendAll(client,
                    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                    "Connection: close\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
            break;
        }
        if (upstream < 0) upstream = connectTo(target_);
        if (upstream < 0 || !sendAll(upstream, request) ||
            !readMessage(upstream, fromServer, reply, stopping_))
            break;
        if (fault == Fault::LoseReply) {
            reset(client);
            client = -1;
            break;
        }
        if (!sendAll(client, reply)) break;
    }
    if (client >= 0) ::close(client);
    if (upstream >= 0) ::close(upstream);
}

}  // namespace arm::test
