#pragma once

// How the process's allocator treats freed memory. A command runs once and exits, and its
// large buffers (stitch lists, grids, path data) come and go many times over: handed back to
// the system at each free, every one of them is mapped and touched afresh the next time, and
// on virtual machines each first touch of a page is dear. Kept in the heap instead, freed
// memory is reused without faulting; the system gets it all back when the command exits.

#include <malloc.h>

#ifdef KORVANELL_MIMALLOC
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

#include <mimalloc.h>
#endif

namespace toolkit {

#ifdef KORVANELL_MIMALLOC
namespace detail {

// A delay in milliseconds that no command outlives (a year).
constexpr long NEVER_MS = 365L * 24 * 3600 * 1000;

// The program's heap is the linked allocator's, asked for large pages, so that a design's
// hundreds of MiB of stitch data fault in 2 MiB at a time rather than 4 KiB: on virtual
// machines every fault is dear. The allocator maps its later segments with the large-page
// advice once the option is on; the segment it made for the allocations before main was
// mapped without it, and its untouched part gets it here, all but its first MiBs: a short
// command uses no more heap than those, and a large page costs it more than it saves, since
// the system clears the whole 2 MiB and, with memory fragmented, moves other pages to find
// one. Where the system refuses large pages, the advice changes nothing.
inline void give_heap_large_pages() {
    mi_option_enable(mi_option_large_os_pages);
    // Only segments committed whole get the advice, and by default a thread's first segment
    // is committed piece by piece: the worker threads of a fill would fault 4 KiB at a time.
    mi_option_set(mi_option_eager_commit_delay, 0);
    constexpr std::uintptr_t SEGMENT = std::uintptr_t{32} << 20;  // the allocator's segment size and alignment
    constexpr std::uintptr_t SMALL_PAGES = std::uintptr_t{8} << 20;
    void* probe = mi_malloc(1);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(probe) & ~(SEGMENT - 1);
    madvise(reinterpret_cast<void*>(start + SMALL_PAGES), SEGMENT - SMALL_PAGES, MADV_HUGEPAGE);
    mi_free(probe);
}

}  // namespace detail
#endif

namespace detail {
// Set by the program when its allocator keeps freed memory; the library code that knows when a
// phase's memory is done with calls it through return_freed_memory.
inline void (*release_freed_memory)() = nullptr;
}  // namespace detail

// Hands the memory freed so far back to the system, when the allocator keeps it. A large design
// frees its stitching's working memory and then allocates the buffers of the file anew: these
// are mapped afresh, and the memory kept back would count on top of them.
inline void return_freed_memory() {
    if (detail::release_freed_memory) detail::release_freed_memory();
}

inline void keep_freed_memory() {
#ifdef KORVANELL_MIMALLOC
    // Freed pages stay with the process until it exits, unless it asks for them to go.
    mi_option_disable(mi_option_allow_decommit);
    // A segment takes that choice when it is made, and the heap's first one was made before main,
    // when freed pages still went back a few milliseconds after their free: in a command of many
    // small elements every element's memory went back and faulted in afresh (half of its page
    // faults; a third or more on a large fill, each splitting a large page). Put off for good,
    // they go back only when return_freed_memory asks.
    mi_option_set(mi_option_decommit_delay, detail::NEVER_MS);
    detail::give_heap_large_pages();
    // The worker threads' heaps get large pages from their first segment on. With small pages,
    // a tatami fill on six cores faulted three times as often as on one core, and on a virtual
    // machine each of those faults cost more than clearing the rest of the large page it
    // falls in: the worker that cuts the travel gratings alone touches some 11 MiB.
    detail::release_freed_memory = [] {
        const long delay = mi_option_get(mi_option_decommit_delay);
        mi_option_set(mi_option_decommit_delay, 0);
        mi_option_enable(mi_option_allow_decommit);
        mi_collect(true);
        mi_option_disable(mi_option_allow_decommit);
        mi_option_set(mi_option_decommit_delay, delay);
    };
#else
    // The heap's free memory, kept by the settings below, goes back in its middle as at its top.
    detail::release_freed_memory = [] { malloc_trim(0); };
#endif
    // Every block comes from the heap, however large: a stitch list of a large design runs to
    // tens of MiB, beyond the largest size the allocator would otherwise keep, ...
    mallopt(M_MMAP_MAX, 0);
    // ... the heap's free top is not handed back, and it grows in steps large enough that a
    // growing buffer does not ask the system for every few pages.
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

}  // namespace toolkit
