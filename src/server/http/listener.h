#pragma once
// A listener of arm-server on Boost.Beast: asynchronous connections (plain or TLS) with
// deadlines for the head, a minimum rate for the body, an idle limit between requests and caps
// on connections; bodies limited while they are read. Each connection lives on one I/O thread,
// whose own context runs its reads, writes and timers: no other thread is woken for them. A
// handler runs on a fiber of that thread, without a hand-off: while it waits (for the database, a
// free database connection, a pause) the thread serves its other connections, and as long as it
// runs another I/O thread is left free for new connections, which go to the threads that run no
// handler; past that, on a bounded pool of workers. A slow database or mail server never holds
// the other connections' I/O. The acceptor has a thread of its own. A connection cut for slowness
// or at its idle limit is reset, so that the kernel frees what it still held for it at once.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "message.h"
#include "metrics.h"
#include "settings.h"

namespace arm::server {

struct ListenerLimits {
    // Threads that read and write the connections and run a request's handler at once, while
    // another of them is left free for new connections (0: one per core, at least four).
    unsigned ioThreads = 0;
    // Threads that run the handlers when no I/O thread is left for them (0: two per core).
    unsigned workerThreads = 0;
    unsigned headSeconds = 10;       // a new connection's whole request head
    unsigned idleSeconds = 30;       // a kept-alive connection's wait for the next head
    unsigned bodyGraceSeconds = 10;  // a body may pause this long, and is rated after it
    unsigned minBodyBytesPerSecond = 2048;
    std::size_t maxConnections = 20000;
    std::size_t maxConnectionsPerAddress = 256;
    // The kernel's send buffer of each connection (0: its own, which grows to megabytes): a
    // cap keeps a reply that the reader has not taken in the server, where the minimum rate
    // applies to it.
    std::size_t sendBufferBytes = 0;
    // Handlers that may be under way on the I/O threads' fibers at once, most of them waiting
    // for the database (0: kFiberHandlers); more go to the workers. The cap bounds the fibers'
    // stacks, not the work: a handler past the pool's connections waits for one on its fiber,
    // where it holds no thread, and one sent to a worker holds a thread and wakes two others.
    std::size_t fiberHandlers = 0;
    static constexpr std::size_t kFiberHandlers = 1024;
};

class Listener {
  public:
    // The note is filled in by a handler for the request's log line and its count.
    using Handler = std::function<void(const Request&, Response&, Note&)>;
    // Checks run on the head alone, before any body is read (credentials); they throw to refuse.
    using HeadCheck = std::function<void(const Request&)>;
    // An upload: started on a worker with the head (it refuses by throwing), fed the body piece
    // by piece as it arrives, finished on a worker.
    class Upload {
      public:
        virtual ~Upload() = default;
        virtual void data(const char* bytes, std::size_t size) = 0;
        virtual void finish(Response& response, Note& note) = 0;
    };
    using UploadStart = std::function<std::unique_ptr<Upload>(const Request&, Note&)>;

    // A TLS listener when a certificate and key are given.
    Listener(const std::string& cert, const std::string& key, ListenerLimits limits);
    ~Listener();

    // Routes are tried in the order they were added; the whole path must match the pattern.
    // A body over bodyLimit (declared on the head or counted as it arrives) gets 413.
    void route(const std::string& method, const std::string& pattern, Handler handler,
               std::size_t bodyLimit = 0, HeadCheck check = {});
    void upload(const std::string& pattern, UploadStart start, std::size_t bodyLimit,
                const std::string& tooLarge);

    // Balancers whose X-Forwarded-For names the client (Request::clientAddress).
    void trustProxies(std::vector<Network> proxies);
    // Each request is counted by its note's name and its status, and its time observed.
    void measure(RequestCounts& counts, Histogram& seconds);

    // Port 0 takes any free port. False when the address cannot be bound, with the cause in why.
    bool bind(const std::string& host, unsigned port, std::string* why = nullptr);
    int port() const;
    // Serves until stop().
    void run();
    void stop();

    // The drain before a stop: new connections are refused (those the kernel had already taken
    // are served), and every connection closes after the reply to its next request, which says
    // "Connection: close".
    void stopAccepting();
    // Then those still waiting for a next request are closed: after a last moment, so that a
    // request a balancer had already sent on one is answered rather than lost with it.
    void closeIdle();
    // Waits until no connection is left or the deadline passes; true when none is left.
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace arm::server
