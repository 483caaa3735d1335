#pragma once
// A proxy on loopback between the workstation and a server, for the faults of a real link:
// a reply lost after the server answered (the connection reset), a server that refuses with 503
// for a while, a request held on its way. Each request is judged by a rule the test sets.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace arm::test {

class FaultProxy {
  public:
    enum class Fault {
        None,       // passed on, and its reply back
        LoseReply,  // passed on; the server's reply is dropped and the connection reset
        Refuse,     // answered 503 here; the server never sees it
        Hold,       // held until the rule says otherwise (asked again every 50 ms), then judged
    };
    using Rule = std::function<Fault(const std::string& request)>;

    // `raw`: bytes are passed on as they come, unread (TLS), and only the connections counted.
    explicit FaultProxy(int targetPort, bool raw = false);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int port() const { return port_; }
    // Where the requests go from now on (a proxy made before its server).
    void setTarget(int port) { target_ = port; }
    // Replaces the rule; requests already held are judged by the new one.
    void setRule(Rule rule);
    // How many requests whose text contains `marker` came in so far.
    int seen(const std::string& marker);
    // Connections accepted so far, and requests that came as to a proxy (absolute form,
    // "POST http://host:port/path"), which are passed on in the origin form.
    int connections() const { return connections_; }
    int asToAProxy() const { return asToAProxy_; }

  private:
    void acceptLoop();
    void serve(int client);
    void relay(int client);
    Fault judge(const std::string& request);

    std::atomic<int> target_;
    bool raw_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> connections_ = 0, asToAProxy_ = 0;
    std::mutex mutex_;
    Rule rule_;
    std::vector<std::string> requests_;
    std::thread acceptor_;
    std::vector<std::thread> serving_;
};

}  // namespace arm::test
