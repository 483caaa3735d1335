#pragma once
// Every exchange with the servers waits here, off the window's thread: the work runs on a thread
// of its own while the window's thread goes on painting and firing timers (the countdown keeps
// counting). User input to the windows on the screen when a request began is held back while it
// waits, so that a second click never sends twice (a window opened meanwhile takes its input);
// from 300 ms the busy cursor and the status bar say how long it
// has waited, and a wait that may be given up offers that after 10 s.
#include <QString>

class QEventLoop;
class QNetworkReply;

#include <atomic>
#include <functional>

namespace arm::client {

class RequestWait {
  public:
    // Runs `work` on a thread of its own (it must not touch any window) and returns once it has
    // finished, rethrowing what it threw. With `giveUp`, the pupil may give the wait up after
    // 10 s: it becomes true, and `work` is expected to end soon after.
    static void run(const std::function<void()>& work, std::atomic<bool>* giveUp = nullptr);
    // Waits the same way for a network reply to finish (it runs on the window's thread itself;
    // on another thread, in a plain local loop).
    static void waitFor(QNetworkReply& reply, std::atomic<bool>* giveUp = nullptr);

    // Where the wait is told ("" once it ends): the main window's status bar.
    static void setStatusShower(std::function<void(const QString&)> shower);
    // True while a request waits (on the window's thread).
    static bool waiting();
    // Runs `then` once no request waits (at once when none does): what would pull the ground
    // from under a waiting handler, like closing the main window, waits for it to go on.
    static void afterWaits(std::function<void()> then);

  private:
    static void hold(const std::function<void(QEventLoop&)>& begin,
                     const std::function<bool()>& isDone, std::atomic<bool>* giveUp);
};

}  // namespace arm::client
