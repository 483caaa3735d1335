#include "fiber.h"

#include <boost/context/protected_fixedsize_stack.hpp>

#include <cxxabi.h>

#include <mutex>
#include <vector>

// The sanitizers follow a switch of stacks only when told of it.
#if defined(__SANITIZE_ADDRESS__)
#define ARM_FIBER_ASAN 1
#elif defined(__SANITIZE_THREAD__)
#define ARM_FIBER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARM_FIBER_ASAN 1
#elif __has_feature(thread_sanitizer)
#define ARM_FIBER_TSAN 1
#endif
#endif
#if defined(ARM_FIBER_ASAN)
#include <sanitizer/common_interface_defs.h>
#elif defined(ARM_FIBER_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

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
    ctx::stack_context* given;  // where the fiber keeps its stack's bounds
    ctx::stack_context allocate() { return *given = stacks().take(); }
    void deallocate(ctx::stack_context& stack) noexcept { stacks().give(stack); }
};

}  // namespace

// Around each switch of stacks, the sanitizers are told where execution goes: AddressSanitizer
// the bounds of the stack, ThreadSanitizer the fiber. `into` is true when entering the fiber.
// Inlined always: a call of their own would enter on one stack and leave on the other (and this
// file is built without ThreadSanitizer's records of entries and exits, for the same reason).
#define ARM_SWITCH_STEP [[gnu::always_inline]] static inline void
struct Fiber::Switch {
#if defined(ARM_FIBER_ASAN)
    ARM_SWITCH_STEP before(Fiber& f, bool into, bool ending = false) {
        if (into) {
            __sanitizer_start_switch_fiber(&f.callerFakeStack_,
                                           static_cast<char*>(f.stack_.sp) - f.stack_.size,
                                           f.stack_.size);
        } else {
            __sanitizer_start_switch_fiber(ending ? nullptr : &f.fiberFakeStack_, f.callerBottom_,
                                           f.callerSize_);
        }
    }
    ARM_SWITCH_STEP after(Fiber& f, bool into) {
        if (into) {
            __sanitizer_finish_switch_fiber(f.callerFakeStack_, nullptr, nullptr);
        } else {
            __sanitizer_finish_switch_fiber(f.fiberFakeStack_, &f.callerBottom_, &f.callerSize_);
        }
    }
#elif defined(ARM_FIBER_TSAN)
    ARM_SWITCH_STEP before(Fiber& f, bool into, bool = false) {
        if (into) {
            if (f.tsanFiber_ == nullptr) f.tsanFiber_ = __tsan_create_fiber(0);
            f.tsanCaller_ = __tsan_get_current_fiber();
            __tsan_switch_to_fiber(f.tsanFiber_, 0);
        } else {
            __tsan_switch_to_fiber(f.tsanCaller_, 0);
        }
    }
    ARM_SWITCH_STEP after(Fiber&, bool) {}
#else
    ARM_SWITCH_STEP before(Fiber&, bool, bool = false) {}
    ARM_SWITCH_STEP after(Fiber&, bool) {}
#endif
};

Fiber::Fiber(std::function<void()> work)
    : self_(std::allocator_arg, PooledStack{&stack_},
            [this, work = std::move(work)](ctx::fiber&& caller) mutable {
                Switch::after(*this, false);
                caller_ = std::move(caller);
                work();
                ended_ = true;
                Switch::before(*this, false, true);
                return std::move(caller_);
            }) {}

Fiber::~Fiber() {
    if (!ended_ && self_) new ctx::fiber(std::move(self_));  // left, never resumed
#if defined(ARM_FIBER_TSAN)
    if (tsanFiber_ != nullptr) __tsan_destroy_fiber(tsanFiber_);
#endif
}

// The runtime's record of the exceptions being handled on this thread (the Itanium C++ ABI's
// __cxa_eh_globals): swapped here, on the thread that resumes, never inside the fiber, whose
// thread may change at a wait.
bool Fiber::resume() {
    auto* onThread = reinterpret_cast<Exceptions*>(abi::__cxa_get_globals());
    const Exceptions outside = *onThread;
    *onThread = exceptions_;
    Switch::before(*this, true);
    self_ = std::move(self_).resume();
    Switch::after(*this, true);
    exceptions_ = *onThread;
    *onThread = outside;
    return ended_;
}

void Fiber::suspend() {
    Switch::before(*this, false);
    caller_ = std::move(caller_).resume();
    Switch::after(*this, false);
}

}  // namespace arm::server
