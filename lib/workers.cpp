#include "lib/workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <sched.h>

#include "lib/exceptions.h"

namespace korvanell {

namespace {

// One call of run_in_parallel: its tasks are taken by number, by the caller and any worker.
struct Loop {
    std::size_t n;
    const std::function<void(std::size_t)>* task;
    const std::atomic<bool>* stop_flag;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::vector<std::exception_ptr> failures;  // by task number
    std::size_t wanted = 0;                    // workers still to join it; kept by the Workers' mutex
    std::mutex mutex;
    std::condition_variable finished;

    // Runs tasks until none is left to take.
    void work() {
        for (std::size_t k; (k = next.fetch_add(1)) < n;) {
            try {
                (*task)(k);
            } catch (...) {
                failures[k] = std::current_exception();
            }
            if (done.fetch_add(1) + 1 == n) {
                std::lock_guard lock(mutex);
                finished.notify_all();
            }
        }
    }

    // Returns when every task has run.
    void wait_until_done() {
        std::unique_lock lock(mutex);
        finished.wait(lock, [&] { return done.load() == n; });
    }
};

// Set by WorkerCountForTests; 0 when none is alive.
std::atomic<std::size_t> count_for_tests{0};

class Workers {
public:
    void offer(const std::shared_ptr<Loop>& loop) {
        // The caller works its own loop, so n tasks need n - 1 workers (a task started beside
        // the caller needs one), and only that many are woken: most loops of a document of
        // mid-size fills take a few hundred microseconds, and each needless wake-up costs a
        // thread switch out of that.
        // Counted here: once the loop is queued, the workers count its `wanted` down under the
        // mutex, and it may be gone by the time the wake-ups are sent.
        const std::size_t threads = worker_count() - 1;
        const std::size_t wanted = std::min(std::max<std::size_t>(loop->n, 2) - 1, threads);
        {
            std::lock_guard lock(mutex_);
            loop->wanted = wanted;
            loops_.push_back(loop);
            try {
                for (; live_ < threads; ++live_) std::thread([this] { serve(); }).detach();
            } catch (const std::system_error&) {
                // Fewer threads than wished for: the caller works its loop all the same.
            }
        }
        for (std::size_t k = 0; k < wanted; ++k) wake_.notify_one();
    }

    WorkerCensus census() {
        std::lock_guard lock(mutex_);
        return {live_, waiting_};
    }

    void withdraw(const std::shared_ptr<Loop>& loop) {
        std::lock_guard lock(mutex_);
        loops_.erase(std::remove(loops_.begin(), loops_.end(), loop), loops_.end());
    }

private:
    void serve() {
        for (;;) {
            std::shared_ptr<Loop> loop;
            {
                std::unique_lock lock(mutex_);
                // More are kept than a test's count of workers, now gone, asked for.
                if (live_ > worker_count() - 1) {
                    --live_;
                    return;
                }
                // A worker left idle ends: the memory its heap holds, touched already, is then
                // taken up by the threads that go on instead of their mapping more. It waits long
                // enough to outlast the serial steps of a fill: a new thread starts a new heap,
                // whose first touches cost more than its work in a short loop.
                ++waiting_;
                const bool woken = wake_.wait_for(lock, IDLE, [this] { return !loops_.empty(); });
                --waiting_;
                if (!woken) {
                    --live_;
                    return;
                }
                // Loops are served in turn: the next worker takes the next one. A wake-up meant
                // for one loop may be taken up by another, but every loop still waiting is
                // taken by the next worker that comes free, so none waits on a lost wake-up.
                loop = loops_.front();
                loops_.pop_front();
                if (--loop->wanted > 0) loops_.push_back(loop);
            }
            set_thread_stop_flag(loop->stop_flag);
            loop->work();
            // Every task of the loop has been taken: nothing is left there for anyone.
            withdraw(loop);
            set_thread_stop_flag(nullptr);
        }
    }

    static constexpr std::chrono::milliseconds IDLE{1000};

    std::size_t live_ = 0;
    std::size_t waiting_ = 0;  // of the live
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Loop>> loops_;  // loops that may have tasks left and want workers
};

Workers& workers() {
    // Never destroyed: detached threads wait on it until the process ends.
    static Workers* const w = new Workers;
    return *w;
}

// Set by LoopsHere.
thread_local bool loops_here = false;

}  // namespace

LoopsHere::LoopsHere(bool on) : before_(loops_here) { loops_here = loops_here || on; }

LoopsHere::~LoopsHere() { loops_here = before_; }

bool loops_stay_here() { return loops_here; }

std::size_t usable_processors() {
    // The processors this thread may run on, not those of the machine: a process pinned to one
    // core that kept a thread for each of the machine's would share that core among them, and
    // every worker would fill a heap of its own with memory the calling thread could have reused.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    return std::max(std::thread::hardware_concurrency(), 1u);
}

WorkerCensus worker_census() { return worker_count() > 1 ? workers().census() : WorkerCensus{}; }

std::size_t worker_count() {
    static const std::size_t count = std::min<std::size_t>(usable_processors(), 8);
    const std::size_t for_tests = count_for_tests.load(std::memory_order_relaxed);
    return for_tests > 0 ? for_tests : count;
}

WorkerCountForTests::WorkerCountForTests(std::size_t count)
    : before_(count_for_tests.exchange(std::max<std::size_t>(count, 1))) {}

WorkerCountForTests::~WorkerCountForTests() { count_for_tests = before_; }

struct TaskBeside::State {
    std::function<void(std::size_t)> task;
    std::shared_ptr<Loop> loop = std::make_shared<Loop>();
    bool offered = false;
    bool waited = false;
};

TaskBeside::TaskBeside(std::function<void()> work, bool offered) : state_(std::make_unique<State>()) {
    state_->task = [work = std::move(work)](std::size_t) { work(); };
    Loop& loop = *state_->loop;
    loop.n = 1;
    loop.task = &state_->task;
    loop.stop_flag = thread_stop_flag();
    loop.failures.resize(1);
    state_->offered = offered && worker_count() > 1;
    if (state_->offered) workers().offer(state_->loop);
}

TaskBeside::TaskBeside() = default;
TaskBeside::TaskBeside(TaskBeside&&) noexcept = default;

TaskBeside& TaskBeside::operator=(TaskBeside&& other) noexcept {
    if (this != &other) {
        drop();
        state_ = std::move(other.state_);
    }
    return *this;
}

TaskBeside::~TaskBeside() { drop(); }

void TaskBeside::drop() {
    if (!state_ || state_->waited) return;
    Loop& loop = *state_->loop;
    if (state_->offered) workers().withdraw(state_->loop);
    // Taken here, it is never run; taken by a worker, it is waited for, since it uses what
    // its owner holds.
    if (loop.next.fetch_add(1) < loop.n) return;
    loop.wait_until_done();
}

void TaskBeside::wait() {
    Loop& loop = *state_->loop;
    // Worked here, it still hears the stop flag of the thread that started it.
    const std::atomic<bool>* own = thread_stop_flag();
    set_thread_stop_flag(loop.stop_flag);
    loop.work();
    set_thread_stop_flag(own);
    if (state_->offered) workers().withdraw(state_->loop);
    loop.wait_until_done();
    state_->waited = true;
    if (loop.failures[0]) std::rethrow_exception(loop.failures[0]);
}

void run_in_parallel(std::size_t n, const std::function<void(std::size_t)>& task) {
    if (n == 0) return;
    if (n == 1 || worker_count() == 1 || loops_here) {
        // Every task runs, as it would beside the workers, and the first failure comes back.
        std::exception_ptr failure;
        for (std::size_t k = 0; k < n; ++k) {
            try {
                task(k);
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
        return;
    }
    auto loop = std::make_shared<Loop>();
    loop->n = n;
    loop->task = &task;
    loop->stop_flag = thread_stop_flag();
    loop->failures.resize(n);
    Workers& pool = workers();
    pool.offer(loop);
    loop->work();
    pool.withdraw(loop);
    loop->wait_until_done();
    for (const auto& failure : loop->failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace korvanell
