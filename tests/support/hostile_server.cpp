#include "hostile_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace arm::test {

HostileServer::HostileServer(const char* host, Answer answer)
    : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, host, &address.sin_addr);
    socklen_t size = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(listener_, 8);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, answer] {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            char request[65536];
            const ssize_t got = ::recv(client, request, sizeof request, 0);
            requests_.emplace_back(request, got > 0 ? std::size_t(got) : 0);
            answer(client, requests_.back());
            ::close(client);
        }
    });
}

HostileServer::~HostileServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

void sendEndlessReply(int client, const std::string& start, int pauseMs,
                      std::atomic<long long>& sent, Framing framing) {
    const bool chunked = framing == Framing::Chunked;
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    head += chunked ? "Transfer-Encoding: chunked\r\n\r\n"
                    : "Content-Length: " + std::to_string(1LL << 30) + "\r\n\r\n";
    if (!start.empty()) {
        std::ostringstream size;
        size << std::hex << start.size();
        head += chunked ? size.str() + "\r\n" + start + "\r\n" : start;
    }
    (void)::send(client, head.data(), head.size(), MSG_NOSIGNAL);
    const std::string blanks(65536, ' ');
    const std::string piece = chunked ? "10000\r\n" + blanks + "\r\n" : blanks;
    while (sent < (1LL << 30) && ::send(client, piece.data(), piece.size(), MSG_NOSIGNAL) > 0) {
        sent += static_cast<long long>(piece.size());
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

namespace {

long long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
    return 0;
}

}  // namespace

long long peakKiBDuring(const std::function<void()>& work) {
    // Linux starts the peak mark anew on "5" to clear_refs.
    std::ofstream reset("/proc/self/clear_refs");
    if (!(reset << "5" << std::flush)) throw std::runtime_error("the peak memory cannot be reset");
    reset.close();
    const long long before = statusKiB("VmRSS:");
    work();
    return statusKiB("VmHWM:") - before;
}

}  // namespace arm::test
