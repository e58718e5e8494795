// The throwing forms of the global operator new for programs linked with the linked allocator
// (compiled into them through korvanell_allocator, never into a library). The allocator's own
// forms end the process with abort() when memory runs out, since it is built as C and cannot
// throw: the user would see the process die without a word. These throw std::bad_alloc, as the
// language asks, so that the failure handling can tell the user that the design was too large.
// The nothrow forms and every delete stay the allocator's; both sides free with it.

#ifdef KORVANELL_MIMALLOC

#include <cstddef>
#include <new>

#include <mimalloc.h>

namespace {

void* allocate(std::size_t size, std::size_t alignment) {
    for (;;) {
        void* p = alignment ? mi_new_aligned_nothrow(size, alignment) : mi_new_nothrow(size);
        if (p) return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}

#endif
