#pragma once
// How work waits. A handler on a fiber of an I/O thread gives the thread back to the other
// connections while it waits for the database, a pause or a slow peer; anything else (a worker,
// the tools, the start) simply blocks its own thread.
#include <chrono>
#include <functional>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace arm::server {

// Where a socket is watched: the I/O context of the thread whose handlers wait for it.
using Place = const boost::asio::io_context*;

class Waits {
  public:
    // Kept for a socket that is waited for again and again (a database connection's), dropped
    // before the socket closes.
    struct Watch {
        virtual ~Watch() = default;
        // Where the socket is watched: the place() of the waits that watch it.
        virtual Place place() const = 0;
    };
    // Until the socket is ready for reading and/or writing or timeoutMs has passed (negative:
    // no limit). Says what is ready; both false when the time ran out.
    struct Ready {
        bool read = false, write = false;
    };
    virtual Ready socket(std::unique_ptr<Watch>& watch, int fd, bool read, bool write,
                         int timeoutMs) = 0;
    virtual void sleep(std::chrono::milliseconds pause) = 0;
    // Work that blocks its thread for long (a mail server): run where it holds no I/O thread.
    virtual void blocking(const std::function<void()>& work) = 0;
    // Where its sockets are watched (an I/O thread): a socket watched elsewhere is moved here.
    virtual Place place() const = 0;

  protected:
    ~Waits() = default;
};

// The waits of the work running on this thread now, or nullptr when it may simply block.
Waits* currentWaits();
void setCurrentWaits(Waits* waits);

// Each wait in its place: a handler's fiber gives its thread back, other work blocks.
Waits::Ready waitForSocket(std::unique_ptr<Waits::Watch>& watch, int fd, bool read, bool write,
                           int timeoutMs);
void pause(std::chrono::milliseconds pause);
void runBlocking(const std::function<void()>& work);
// Where the current work watches its sockets; nullptr when it simply blocks.
Place currentPlace();

}  // namespace arm::server
