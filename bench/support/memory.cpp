// Every benchmark runs with the allocator set up as the program sets it up.

#include "toolkit/allocator.h"

namespace {
const bool memory_kept = [] {
    toolkit::keep_freed_memory();
    return true;
}();
}  // namespace
