// Counts every heap allocation of the benchmark process.
//
// The executable defines malloc, calloc, realloc and the aligned allocators
// itself; the dynamic linker binds every caller to them, the gauge modules
// loaded with dlopen and libstdc++'s operator new included, so an allocation
// anywhere in the process is counted. Each forwards to glibc's own allocator.
#pragma once

#include <cstdint>

namespace bench {

// Allocations (malloc, calloc, realloc, aligned) since the process started.
uint64_t allocation_count();

// Set by a benchmark that found an allocation where none may be; the
// programs exit non-zero when it is set.
extern bool allocation_fault;

}  // namespace bench
