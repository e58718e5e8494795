#pragma once

// The process's worker threads, for loops whose steps can run side by side: a fill cuts its
// gratings and stitches its path in slices on them. The threads are started once and kept,
// so that a loop costs no thread starts and the workers' heaps are used again rather than
// mapped afresh for every loop.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace korvanell {

// How many processors the calling thread may run on (at least 1).
std::size_t usable_processors();

// How many threads a loop is shared among: the processors the program may use, up to 8.
std::size_t worker_count();

// For tests of the workers themselves: while one is alive, worker_count() is `count` (at least
// 1) whatever the processors, and as many threads are kept, so that what takes several workers
// is tested on two processors too. Made and ended while no loop runs.
class WorkerCountForTests {
public:
    explicit WorkerCountForTests(std::size_t count);
    ~WorkerCountForTests();
    WorkerCountForTests(const WorkerCountForTests&) = delete;
    WorkerCountForTests& operator=(const WorkerCountForTests&) = delete;

private:
    std::size_t before_;
};

// The kept workers: how many there are, and how many of them wait for a loop to join (for
// tests that must know when the workers are asleep).
struct WorkerCensus {
    std::size_t live = 0;
    std::size_t waiting = 0;
};
WorkerCensus worker_census();

// Runs task(0) .. task(n - 1) on the calling thread and the workers and returns when all of
// them have finished; the failure of the lowest-numbered failed task is then rethrown. The
// tasks see the caller's stop flag. Callers on several threads, and tasks that start loops
// of their own, are served together: the caller works on its own loop all the while, so a
// loop finishes even when every worker is busy elsewhere.
void run_in_parallel(std::size_t n, const std::function<void(std::size_t)>& task);

// f(first, last) over slices of 0 .. n - 1 that together cover it, one per thread that the
// loop is shared among, worked out as run_in_parallel does; below `worth` items, the whole
// range is one slice.
template <class F>
void run_in_slices(std::size_t n, std::size_t worth, const F& f) {
    const std::size_t slices = n < worth ? 1 : worker_count();
    run_in_parallel(slices, [&](std::size_t k) { f(n * k / slices, n * (k + 1) / slices); });
}

// While one is alive with `on`, the loops that its thread starts run on that thread alone, for
// work too small to be worth waking a worker for. A loop's results do not depend on it.
class LoopsHere {
public:
    explicit LoopsHere(bool on);
    ~LoopsHere();
    LoopsHere(const LoopsHere&) = delete;
    LoopsHere& operator=(const LoopsHere&) = delete;

private:
    bool before_;
};

// Whether a LoopsHere is on on the calling thread: work it would hand to others stays with it.
bool loops_stay_here();

// f(0) .. f(n - 1), in order, worked out as run_in_parallel does.
template <class F>
auto in_parallel(std::size_t n, const F& f) {
    std::vector<decltype(f(std::size_t{0}))> out(n);
    run_in_parallel(n, [&](std::size_t k) { out[k] = f(k); });
    return out;
}

// One piece of work started beside the caller. Offered, it is taken up by a worker that is
// free, and `wait` works it on the calling thread when none has taken it by then, so it
// finishes even when every worker is busy elsewhere; not offered, it waits for `wait` and
// runs there. It sees the caller's stop flag. Work that no thread has taken is dropped when
// its handle goes; work under way is waited for.
class TaskBeside {
public:
    TaskBeside();
    TaskBeside(std::function<void()> work, bool offered);
    TaskBeside(TaskBeside&&) noexcept;
    TaskBeside& operator=(TaskBeside&&) noexcept;
    ~TaskBeside();

    // Returns when the work has run, and rethrows its failure. Once only.
    void wait();

private:
    void drop();
    struct State;
    std::unique_ptr<State> state_;
};

// A value worked out beside the caller, as TaskBeside works it out.
template <class T>
class Beside {
public:
    Beside() = default;
    template <class F>
    Beside(F make, bool offered) : value_(std::make_unique<std::optional<T>>()) {
        // The work is held here, so that it may own what cannot be copied.
        auto work = std::make_shared<F>(std::move(make));
        task_ = TaskBeside([value = value_.get(), work] { value->emplace((*work)()); }, offered);
    }

    bool valid() const { return value_ != nullptr; }

    // The value, once; rethrows the failure of its work.
    T get() {
        task_.wait();
        T out = std::move(**value_);
        value_.reset();
        return out;
    }

private:
    std::unique_ptr<std::optional<T>> value_;
    TaskBeside task_;  // goes before the value it writes
};

}  // namespace korvanell
