#pragma once

// The process's worker threads, for loops whose steps can run side by side: a fill cuts its
// gratings and stitches its path in slices on them. The threads are started once and kept,
// so that a loop costs no thread starts and the workers' heaps are used again rather than
// mapped afresh for every loop.

#include <cstddef>
#include <functional>
#include <vector>

namespace korvanell {

// How many threads a loop is shared among: the machine's, up to 8.
std::size_t worker_count();

// Runs task(0) .. task(n - 1) on the calling thread and the workers and returns when all of
// them have finished; the failure of the lowest-numbered failed task is then rethrown. The
// tasks see the caller's stop flag. Callers on several threads, and tasks that start loops
// of their own, are served together: the caller works on its own loop all the while, so a
// loop finishes even when every worker is busy elsewhere.
void run_in_parallel(std::size_t n, const std::function<void(std::size_t)>& task);

// f(0) .. f(n - 1), in order, worked out as run_in_parallel does.
template <class F>
auto in_parallel(std::size_t n, const F& f) {
    std::vector<decltype(f(std::size_t{0}))> out(n);
    run_in_parallel(n, [&](std::size_t k) { out[k] = f(k); });
    return out;
}

}  // namespace korvanell
