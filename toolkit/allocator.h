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

// The program's heap is the linked allocator's. It is handed one large range of address
// space (nothing is committed until touched) marked for large pages, so that a design's
// hundreds of MiB of stitch data fault in 2 MiB at a time rather than 4 KiB. Where the system
// refuses the range or large pages, the allocator maps its memory as usual.
inline void give_heap_large_pages() {
    constexpr std::size_t ALIGN = std::size_t{64} << 20;  // a whole number of the allocator's segments
    constexpr std::size_t SIZE = std::size_t{16} << 30;
    void* mapped = mmap(nullptr, SIZE + ALIGN, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return;
    const auto base = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (base + ALIGN - 1) & ~(ALIGN - 1);
    if (start > base) munmap(mapped, start - base);
    if (const std::uintptr_t end = base + SIZE + ALIGN; end > start + SIZE)
        munmap(reinterpret_cast<void*>(start + SIZE), end - (start + SIZE));
    void* range = reinterpret_cast<void*>(start);
    madvise(range, SIZE, MADV_HUGEPAGE);
    if (!mi_manage_os_memory(range, SIZE, true, false, true, -1)) munmap(range, SIZE);
}

}  // namespace detail
#endif

inline void keep_freed_memory() {
#ifdef KORVANELL_MIMALLOC
    // Freed pages stay with the process until it exits.
    mi_option_disable(mi_option_allow_decommit);
    detail::give_heap_large_pages();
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
