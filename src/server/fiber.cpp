#include "fiber.h"

#include <boost/context/protected_fixedsize_stack.hpp>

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

bool Fiber::resume() {
    self_ = std::move(self_).resume();
    return ended_;
}

void Fiber::suspend() { caller_ = std::move(caller_).resume(); }

}  // namespace arm::server
