/*
 * Replaces the process's allocating entry points with versions that add one to a process-wide
 * counter and then forward to glibc's __libc_* functions; bench::allocation_count reads that
 * counter. Each call counts once, whether or not the allocation succeeds. free forwards without
 * counting, so the figure is a total of allocations, not of live blocks.
 */
#include "benchmarks/allocation_counter.h"

#include <atomic>
#include <cstddef>

// glibc's allocator under its own names.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {
// Relaxed ordering is enough here, because only the running total is read and it orders no other
// memory.
std::atomic<uint64_t> allocations{0};

void count() { allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

namespace bench {
bool allocation_fault = false;
uint64_t allocation_count() { return allocations.load(std::memory_order_relaxed); }
}  // namespace bench

extern "C" {

void* malloc(std::size_t size) {
    count();
    return __libc_malloc(size);
}

void* calloc(std::size_t count_of, std::size_t size) {
    count();
    return __libc_calloc(count_of, size);
}

// Counted once per call, even when the block is only resized.
void* realloc(void* pointer, std::size_t size) {
    count();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) { __libc_free(pointer); }

void* memalign(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

// Served by the same glibc entry as memalign.
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    count();
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer) return 12;  // ENOMEM
    *out = pointer;
    return 0;
}

}  // extern "C"
