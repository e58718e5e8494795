#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "toolkit/allocator.h"

namespace {

// The process's resident memory in bytes.
[[maybe_unused]] std::size_t resident_bytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * 4096;
}

}  // namespace

// A freed block of tens of MiB stays with the process, so that the next one of its size is
// served without mapping and touching fresh pages.
TEST(Allocator, LargeBlocksComeFromTheHeapAndStayThereWhenFreed) {
#if defined(__SANITIZE_ADDRESS__) || defined(KORVANELL_MIMALLOC)
    GTEST_SKIP() << "the system allocator's own figures";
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

// Memory freed by a phase stays with the process until the program hands it back, and then it
// goes: blocks of the sizes a stitch list and a design's records come in, freed all together.
// This file is built twice, into the toolkit's tests (the system allocator) and into a program
// linked with the program's allocator.
TEST(Allocator, FreedMemoryGoesBackWhenHandedBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer brings its own allocator";
#else
    toolkit::keep_freed_memory();
    constexpr std::size_t MiB = 1024 * 1024;
    std::vector<char*> blocks;
    for (std::size_t size : {std::size_t{20} << 10, std::size_t{300} << 10, std::size_t{5} << 20}) {
        for (std::size_t total = 0; total < 48 * MiB; total += size) {
            char* block = static_cast<char*>(std::malloc(size));
            ASSERT_NE(block, nullptr);
            std::memset(block, 1, size);
            blocks.push_back(block);
        }
    }
    const std::size_t in_use = resident_bytes();
    for (char* block : blocks) std::free(block);
    const std::size_t kept = resident_bytes();
    EXPECT_GT(kept + 16 * MiB, in_use);  // freeing alone gives nothing back
    toolkit::return_freed_memory();
    const std::size_t after = resident_bytes();
    EXPECT_LT(after + 72 * MiB, kept) << "in use " << in_use / MiB << " MiB, kept " << kept / MiB << " MiB, after "
                                      << after / MiB << " MiB";
#endif
}

// Memory that cannot be had ends in std::bad_alloc, which the program tells the user about; the
// linked allocator's own operator new would end the process with abort() instead.
TEST(Allocator, NewThatCannotBeServedThrows) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reports a failed allocation and ends the process";
#else
    const std::size_t huge = std::size_t{1} << 60;
    EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
    EXPECT_THROW(::operator delete[](::operator new[](huge)), std::bad_alloc);
    EXPECT_THROW(::operator delete (::operator new (huge, std::align_val_t{64}), std::align_val_t{64}), std::bad_alloc);
    EXPECT_THROW(std::vector<char>().reserve(huge), std::bad_alloc);
    // What can be had still comes, and goes back.
    char* small = new char[100];
    small[99] = 1;
    delete[] small;
#endif
}
