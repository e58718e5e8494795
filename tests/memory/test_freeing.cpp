// Code that meets memory running out, in this process: its operator new fails, on the thread that
// asks for it, requests of at least a given size. What frees must not need memory (a destructor
// that throws ends the process), and a failure to get memory stays std::bad_alloc on its way up,
// so that the program tells it as such.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <new>
#include <thread>
#include <vector>

#include "lib/geometry/geos.h"
#include "lib/utils/cache.h"
#include "lib/utils/temp_dir.h"

namespace {

// Requests of at least this many bytes fail on this thread.
thread_local std::size_t failing_from = std::numeric_limits<std::size_t>::max();

}  // namespace

void* operator new(std::size_t size) {
    if (size >= failing_from) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }

namespace {

using namespace korvanell;
using geos::Geometry;

// While it lives, requests of at least `bytes` bytes fail on this thread.
struct FailingAllocations {
    explicit FailingAllocations(std::size_t bytes = 1) : before(failing_from) { failing_from = bytes; }
    ~FailingAllocations() { failing_from = before; }
    std::size_t before;
};

// A polygon of `n` points on a circle.
Geometry circle(std::size_t n) {
    std::vector<Point> points;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        points.push_back({100 * std::cos(a), 100 * std::sin(a)});
    }
    return Geometry::polygon(points);
}

// A geometry made on one thread may be freed on another that never ran the engine: that thread
// has no engine context yet, and freeing must not make one.
TEST(FreeingNeedsNoMemory, GeometriesFreedOnAThreadThatNeverRanTheEngine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Geometry shape = circle(16);
            geos::PreparedGeometry prepared(circle(16));
            std::thread([shape = std::move(shape), prepared = std::move(prepared)]() mutable {
                const FailingAllocations none;
                const Geometry freed = std::move(shape);
                const geos::PreparedGeometry also_freed = std::move(prepared);
            }).join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The stores of a batch are committed when it ends, which is also when a stitching run unwinds
// from memory running out: a commit that finds no memory drops them, and the cache works on.
TEST(FreeingNeedsNoMemory, CacheBatchEndingWithoutMemoryDropsItsStores) {
    const TemporaryDirectory folder("korvanell_memory_cache");
    StitchPlanCache cache(folder.path(), 1 << 20);
    cache.begin_batch();
    cache.add("dropped", "value");
    {
        const FailingAllocations none;
        EXPECT_NO_THROW(cache.end_batch());
    }
    EXPECT_FALSE(cache.get("dropped"));
    cache.begin_batch();
    cache.add("kept", "value");
    cache.end_batch();
    EXPECT_EQ(cache.get("kept"), "value");
}

// The engine catches the failure itself and reports only its text.
TEST(OutOfMemoryStaysBadAlloc, GeometryEngine) {
    const Geometry shape = circle(20000);
    const FailingAllocations large(64 * 1024);
    EXPECT_THROW(shape.buffer(1.0), std::bad_alloc);
}

}  // namespace
