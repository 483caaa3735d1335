#pragma once
// A hostile HTTP server of a test's own on a loopback address: each connection's first request
// is answered by a function that writes what it likes (a redirect elsewhere, an endless reply).
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace arm::test {

class HostileServer {
  public:
    using Answer = std::function<void(int client, const std::string& request)>;
    HostileServer(const char* host, Answer answer);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    int port() const { return port_; }
    // The requests it got, once it is idle.
    const std::vector<std::string>& requests() const { return requests_; }

  private:
    int listener_;
    int port_ = 0;
    std::vector<std::string> requests_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

// Answers with a JSON reply that never ends: `start` first (may be empty), then 64 KiB pieces
// of blanks, with `pauseMs` after each, until the client leaves or 1 GiB went; chunked, or with
// a declared length of 1 GiB. `sent` counts the bytes.
enum class Framing { Chunked, DeclaredLength };
void sendEndlessReply(int client, const std::string& start, int pauseMs,
                      std::atomic<long long>& sent, Framing framing = Framing::Chunked);

// The process's peak memory while `work` runs, in KiB above its memory before (Linux).
long long peakKiBDuring(const std::function<void()>& work);

}  // namespace arm::test
