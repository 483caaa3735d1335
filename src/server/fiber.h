#pragma once
// A fiber: work on a stack of its own that can stop in the middle and go on later, on any
// thread. A handler runs on one so that its waits (the database) give the I/O thread back.
#include <boost/context/fiber.hpp>

#include <cstddef>
#include <functional>

namespace arm::server {

class Fiber {
  public:
    explicit Fiber(std::function<void()> work);
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;
    // One that never ended (the server stopping while its work waited) is left as it is: its
    // stack is not unwound, as the work may hold what is already gone.
    ~Fiber();

    // Runs the work until it suspends or ends; true once it has ended. The work's exceptions
    // are its own: one that escapes ends the process.
    bool resume();
    // From inside the work: goes back to where resume() was called.
    void suspend();

  private:
    // The exceptions being handled (caught, and thrown but not yet caught) are counted per
    // thread by the C++ runtime; a fiber that waits inside a catch block and goes on on another
    // thread, or after another fiber, keeps its own.
    struct Exceptions {
        void* caught = nullptr;
        unsigned int uncaught = 0;
    };
    struct Switch;
    Exceptions exceptions_;
    boost::context::stack_context stack_;  // set by the stack's allocation in self_'s making
    // What the sanitizers are told at a switch (unused without them).
    void* callerFakeStack_ = nullptr;
    void* fiberFakeStack_ = nullptr;
    const void* callerBottom_ = nullptr;
    std::size_t callerSize_ = 0;
    void* tsanFiber_ = nullptr;
    void* tsanCaller_ = nullptr;
    boost::context::fiber self_;    // where the work goes on
    boost::context::fiber caller_;  // where suspend() goes back to
    bool ended_ = false;
};

}  // namespace arm::server
