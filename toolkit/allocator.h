#pragma once

// How the process's allocator treats freed memory. A command runs once and exits, and its
// large buffers (stitch lists, grids, path data) come and go many times over: handed back to
// the system at each free, every one of them is mapped and touched afresh the next time, and
// on virtual machines each first touch of a page is dear. Kept in the heap instead, freed
// memory is reused without faulting; the system gets it all back when the command exits.

#include <malloc.h>

namespace toolkit {

inline void keep_freed_memory() {
    // Every block comes from the heap, however large: a stitch list of a large design runs to
    // tens of MiB, beyond the largest size the allocator would otherwise keep, ...
    mallopt(M_MMAP_MAX, 0);
    // ... the heap's free top is not handed back, and it grows in steps large enough that a
    // growing buffer does not ask the system for every few pages.
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

}  // namespace toolkit
