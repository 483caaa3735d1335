// Counts the heap allocations of the process it is preloaded into, for the benchmarks:
//   LD_PRELOAD=libarm-bench-alloc-count.so ARM_ALLOC_COUNT_FILE=/tmp/n arm-server ...
// Each SIGUSR2 writes the count so far into that file. Allocation goes on in glibc's own
// functions; only the calls are counted.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

std::atomic<unsigned long long> allocations{0};

void count() {
    allocations.fetch_add(1, std::memory_order_relaxed);
}

void writeCount(int) {
    const char* path = getenv("ARM_ALLOC_COUNT_FILE");
    if (path == nullptr) return;
    char digits[24];
    int at = sizeof digits;
    unsigned long long n = allocations.load();
    do digits[--at] = static_cast<char>('0' + n % 10);
    while ((n /= 10) > 0);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    (void)!write(fd, digits + at, sizeof digits - at);
    close(fd);
}

struct Install {
    Install() { signal(SIGUSR2, writeCount); }
} install;

}  // namespace

extern "C" {
void* malloc(std::size_t size) {
    count();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    count();
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    count();
    *out = __libc_memalign(alignment, size);
    return *out != nullptr ? 0 : 12;  // ENOMEM
}
}
