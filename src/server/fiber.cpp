#include "fiber.h"

#include <boost/context/protected_fixedsize_stack.hpp>

#include <cxxabi.h>

#include <exception>
#include <mutex>
#include <vector>

namespace arm::server {
namespace {

namespace ctx = boost::context;

// Stacks are kept for the next fiber: mapping one (with its guard page) costs system calls that a
// request should not pay. A stack's pages are the kernel's only as far as a handler reached.
class StackPool {
  public:
    static constexpr std::size_t kStackBytes = 1024 * 1024;
    static constexpr std::size_t kKept = 256;

    ctx::stack_context take() {
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                const ctx::stack_context stack = free_.back();
                free_.pop_back();
                return stack;
            }
        }
        return ctx::protected_fixedsize_stack(kStackBytes).allocate();
    }
    void give(ctx::stack_context& stack) {
        {
            std::lock_guard lock(mutex_);
            if (free_.size() < kKept) {
                free_.push_back(stack);
                return;
            }
        }
        ctx::protected_fixedsize_stack(kStackBytes).deallocate(stack);
    }

  private:
    std::mutex mutex_;
    std::vector<ctx::stack_context> free_;
};

StackPool& stacks() {
    static StackPool* pool = new StackPool;  // fibers may end while statics are destroyed
    return *pool;
}

struct PooledStack {
    ctx::stack_context allocate() { return stacks().take(); }
    void deallocate(ctx::stack_context& stack) noexcept { stacks().give(stack); }
};

}  // namespace

Fiber::Fiber(std::function<void()> work)
    : self_(std::allocator_arg, PooledStack{},
            [this, work = std::move(work)](ctx::fiber&& caller) mutable {
                caller_ = std::move(caller);
                work();
                ended_ = true;
                return std::move(caller_);
            }) {}

Fiber::~Fiber() {
    if (!ended_ && self_) new ctx::fiber(std::move(self_));  // left, never resumed
}

// The runtime's record of the exceptions being handled on this thread (the Itanium C++ ABI's
// __cxa_eh_globals): swapped here, on the thread that resumes, never inside the fiber, whose
// thread may change at a wait.
bool Fiber::resume() {
    static_assert(sizeof(void*) == 8 || sizeof(void*) == 4);
    auto* onThread = reinterpret_cast<Exceptions*>(abi::__cxa_get_globals());
    const Exceptions outside = *onThread;
    *onThread = exceptions_;
    self_ = std::move(self_).resume();
    exceptions_ = *onThread;
    *onThread = outside;
    return ended_;
}

void Fiber::suspend() { caller_ = std::move(caller_).resume(); }

}  // namespace arm::server
