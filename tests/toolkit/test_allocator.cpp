#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "toolkit/allocator.h"

// A freed block of tens of MiB stays with the process, so that the next one of its size is
// served without mapping and touching fresh pages.
TEST(Allocator, LargeBlocksComeFromTheHeapAndStayThereWhenFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer brings its own allocator";
#else
    toolkit::keep_freed_memory();
    constexpr std::size_t size = 64 * 1024 * 1024;
    const std::size_t mapped_before = mallinfo2().hblkhd;
    char* block = static_cast<char*>(std::malloc(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, size);
    EXPECT_EQ(mallinfo2().hblkhd, mapped_before);  // not a map of its own
    std::free(block);
    EXPECT_GE(mallinfo2().fordblks, size);  // kept, free for the next request
#endif
}
