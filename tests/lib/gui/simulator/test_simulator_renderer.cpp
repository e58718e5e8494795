// The background renderer without any window: calls for the GUI thread go into a queue that
// the test runs itself.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "host/document.h"
#include "lib/exceptions.h"
#include "lib/gui/simulator/simulator_renderer.h"
#include "lib/stitch_plan/stitch_plan.h"

namespace korvanell::gui {
namespace {

using namespace std::chrono_literals;

// The GUI thread's call-after queue, run by the test.
class CallQueue {
public:
    PreviewRenderer::Dispatcher dispatcher() {
        return [this](std::function<void()> call) {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        };
    }
    // Runs what is queued; the number of calls run.
    int run() {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard lock(mutex_);
            now.swap(calls_);
        }
        for (auto& call : now) call();
        return static_cast<int>(now.size());
    }
    // Calls queued and not yet run.
    int pending() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(calls_.size());
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

// A plan of one block whose first stitch carries `tag` as its x.
std::shared_ptr<const StitchPlan> tagged_plan(int tag) {
    auto plan = std::make_shared<StitchPlan>();
    ColorBlock block{ThreadColor("#E00000")};
    block.add_stitch(Stitch(tag, 0));
    block.add_stitch(Stitch(tag + 10, 0));
    plan->add_color_block(std::move(block));
    return plan;
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The scheduler's state of a thread of this process ('R' running, 'S' asleep, ...), or 0.
char thread_state(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the name, which is in parentheses and may hold anything.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// What the worker shares with the test. Held by the hooks, so that it outlives the renderer
// as a real panel's shared settings do.
struct Renders {
    std::atomic<int> settings{0};
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    std::atomic<int> finished{0};
    std::atomic<int> last_seen{-1};
    // Held by the test to keep a render away from its next check.
    std::mutex gate;
    std::vector<int> completed;  // GUI thread only
};

TEST(PreviewRenderer, UpdatesDuringARenderStopItAndLeadToExactlyOneMoreWithTheLastSettings) {
    auto renders = std::make_shared<Renders>();
    CallQueue gui;
    // Two seconds of work in small steps, checking the stop flag after each.
    PreviewRenderer renderer(
        [renders]() -> std::shared_ptr<const StitchPlan> {
            const int seen = renders->settings.load();
            renders->last_seen = seen;
            ++renders->started;
            try {
                for (int step = 0; step < 200; ++step) {
                    { std::lock_guard wait_at_gate(renders->gate); }
                    check_stop_flag();
                    std::this_thread::sleep_for(10ms);
                }
            } catch (const ExitThread&) {
                ++renders->stopped;
                throw;
            }
            ++renders->finished;
            return tagged_plan(seen);
        },
        [renders](const std::shared_ptr<const StitchPlan>& plan) {
            renders->completed.push_back(static_cast<int>(plan->color_blocks[0].stitches[0].x));
        },
        gui.dispatcher());

    EXPECT_FALSE(renderer.started());
    renderer.update();
    EXPECT_TRUE(renderer.started());
    ASSERT_TRUE(wait_for([&] { return renders->started == 1; }));
    {
        // Ten changes while the render cannot reach its next check.
        std::lock_guard hold(renders->gate);
        for (int i = 1; i <= 10; ++i) {
            renders->settings = i;
            renderer.update();
        }
    }
    // The plan is handed over after the render returns, so wait for the hand-over itself.
    ASSERT_TRUE(wait_for([&] { return renders->finished == 1 && gui.pending() == 1; }));
    EXPECT_EQ(renders->stopped, 1);
    EXPECT_EQ(renders->started, 2);
    EXPECT_EQ(renders->last_seen, 10);
    // Nothing else is pending, so no third render follows: the worker waits for a refresh that
    // nobody asked for.
    EXPECT_FALSE(renderer.refresh_needed().is_set());
    EXPECT_EQ(renders->started, 2);
    EXPECT_EQ(gui.run(), 1);
    EXPECT_EQ(renders->completed, std::vector<int>{10});
    EXPECT_FALSE(renderer.stop().is_set());
    EXPECT_FALSE(renderer.refresh_needed().is_set());
}

// Whatever a render hook raises ends neither the worker nor the process, and a render that
// shows nothing hands nothing over.
TEST(PreviewRenderer, FailedAndEmptyRendersLeaveTheWorkerRendering) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<const StitchPlan>()> first;
    };
    const std::vector<Case> cases = {
        {"std::runtime_error", []() -> std::shared_ptr<const StitchPlan> { throw std::runtime_error("broken"); }},
        {"KorvanellException", []() -> std::shared_ptr<const StitchPlan> { throw KorvanellException("shown text"); }},
        {"SystemExit", []() -> std::shared_ptr<const StitchPlan> { throw SystemExit(1); }},
        {"an int", []() -> std::shared_ptr<const StitchPlan> { throw 7; }},
        {"no plan", []() -> std::shared_ptr<const StitchPlan> { return nullptr; }},
        {"a plan without colour blocks", [] { return std::make_shared<const StitchPlan>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto calls = std::make_shared<std::atomic<int>>(0);
        CallQueue gui;
        std::vector<int> completed;  // the tags of the plans handed over
        PreviewRenderer renderer(
            [calls, first = c.first]() -> std::shared_ptr<const StitchPlan> {
                if (++*calls == 1) return first();
                return tagged_plan(5);
            },
            [&completed](const std::shared_ptr<const StitchPlan>& plan) {
                completed.push_back(static_cast<int>(plan->color_blocks[0].stitches[0].x));
            },
            gui.dispatcher());
        renderer.update();
        ASSERT_TRUE(wait_for([&] { return *calls == 1 && !renderer.refresh_needed().is_set(); }));
        renderer.update();
        // The worker hands its results over in order: once the second render's plan has come,
        // anything the first handed over would have come before it.
        ASSERT_TRUE(wait_for([&] {
            gui.run();
            return !completed.empty() && completed.back() == 5;
        }));
        EXPECT_EQ(completed, std::vector<int>{5}) << "the first render handed nothing over";
        EXPECT_EQ(*calls, 2);
    }
}

TEST(DocumentLock, HandsTheDocumentOutUntilTheDialogHasEnded) {
    auto document = host::Document::create();
    DocumentLock lock(*document);
    EXPECT_EQ(lock.with([](host::Document& d) { return &d; }), document.get());
    EXPECT_FALSE(lock.closed());
    lock.close();
    EXPECT_TRUE(lock.closed());
    // A render that asks afterwards is abandoned, as a cancelled one is.
    bool ran = false;
    EXPECT_THROW(lock.with([&](host::Document&) { ran = true; }), ExitThread);
    EXPECT_FALSE(ran);
}

TEST(DocumentLock, AWriterWaitsForARenderThatIsCopying) {
    auto document = host::Document::create();
    DocumentLock lock(*document);
    std::atomic<bool> copying{false};
    std::atomic<bool> release{false};
    std::thread render([&] {
        lock.with([&](host::Document&) {
            copying = true;
            while (!release) std::this_thread::sleep_for(1ms);
        });
    });
    ASSERT_TRUE(wait_for([&] { return copying.load(); }));
    std::atomic<bool> written{false};
    std::atomic<pid_t> writer_thread{0};
    std::thread writer([&] {
        writer_thread = ::gettid();
        lock.with([&](host::Document&) { written = true; });
    });
    // The writer has nothing to sleep on but the lock: once it sleeps, it waits for the render.
    ASSERT_TRUE(wait_for([&] { return writer_thread != 0 && thread_state(writer_thread) == 'S'; }));
    EXPECT_FALSE(written);
    release = true;
    render.join();
    writer.join();
    EXPECT_TRUE(written);
}

}  // namespace
}  // namespace korvanell::gui
