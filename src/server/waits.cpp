#include "waits.h"

#include <poll.h>

#include <cerrno>
#include <thread>

namespace arm::server {
namespace {
// One per thread, so setCurrentWaits affects only the thread that calls it.
thread_local Waits* current = nullptr;
}

Waits* currentWaits() {
    return current;
}
void setCurrentWaits(Waits* waits) {
    current = waits;
}

Waits::Ready waitForSocket(std::unique_ptr<Waits::Watch>& watch, int fd, bool read, bool write,
                           int timeoutMs) {
    if (Waits* waits = currentWaits()) return waits->socket(watch, fd, read, write, timeoutMs);
    pollfd p{fd, static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
    int n;
    // A signal ends poll with EINTR, which says nothing about the socket, so it is called again.
    do {
        n = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
    } while (n < 0 && errno == EINTR);
    Waits::Ready ready;
    if (n > 0) {
        // An error or a hang-up is told by the read or write that follows.
        const bool failed = (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        // A hang-up while only reading was asked for sets read and leaves write false.
        ready.read = read && ((p.revents & POLLIN) != 0 || failed);
        ready.write = write && ((p.revents & POLLOUT) != 0 || failed);
    }
    return ready;
}

void pause(std::chrono::milliseconds pause) {
    if (Waits* waits = currentWaits()) return waits->sleep(pause);
    std::this_thread::sleep_for(pause);
}

Place currentPlace() {
    Waits* waits = currentWaits();
    return waits != nullptr ? waits->place() : nullptr;
}

void runBlocking(const std::function<void()>& work) {
    if (Waits* waits = currentWaits()) return waits->blocking(work);
    work();
}

}  // namespace arm::server
