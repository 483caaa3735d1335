#pragma once
// A raw connection to a listener on loopback: what a client sends, and when, is up to the test.
#include <cstddef>
#include <string>

namespace arm::test {

class RawClient {
  public:
    explicit RawClient(int port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    bool connected() const { return connected_; }
    // False once the server has closed its side.
    bool send(const std::string& bytes);
    // Everything the server sends until it closes (or 30 s pass).
    std::string receiveAll();
    // Up to `most` bytes as they come; 0 once the server has closed (or 30 s pass).
    std::size_t receiveSome(std::size_t most);
    // The connection as this side sees it: open, closed by the server (its FIN came) or reset
    // (an RST came).
    enum class State { Open, Closed, Reset };
    State state() const;

  private:
    int sock_;
    bool connected_ = false;
};

// The status of a reply's first line, 0 when there is none.
int statusOf(const std::string& reply);

// Sends bytes on a new connection and returns everything the server answers until it closes
// (a request should say "Connection: close").
std::string exchange(int port, const std::string& request);

}  // namespace arm::test
