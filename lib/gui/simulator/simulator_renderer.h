#pragma once

// The background renderer of a live-preview dialog: one worker thread per settings panel that
// recomputes the stitch plan whenever a setting changes, abandons a render that a newer
// request overtakes, and hands finished plans to the GUI thread. It includes no window
// toolkit: the panel gives it the way to queue a call for the GUI thread.
//
//   PreviewRenderer renderer(render_hook, completed_hook, dispatcher);
//   renderer.update();   // on every settings change, GUI thread
//
// The worker is started by the first update and is never stopped or joined; it keeps what it
// shares with its renderer (the two flags and the three callables) alive itself, so a render
// still running after its dialog has gone touches nothing that was freed. The render hook
// must therefore own (or share) everything it reads: it must never reach its panel. The
// completion hook and every call a render hook queues run on the GUI thread, and only as
// long as the window they were queued for still exists (the dispatcher's job).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "lib/exceptions.h"

namespace host {
class Document;
}

namespace korvanell {
class StitchPlan;
}

namespace korvanell::gui {

// A flag that one thread sets and another waits for.
class ThreadEvent {
public:
    void set();
    void clear();
    bool is_set() const { return flag_.load(std::memory_order_acquire); }
    // Returns once the flag is set (at once when it is set already).
    void wait();
    // The flag itself, as check_stop_flag reads it on the worker.
    const std::atomic<bool>& flag() const { return flag_; }

private:
    std::atomic<bool> flag_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

class PreviewRenderer {
public:
    // Runs on the worker; the plan to show, or null when there is nothing to show.
    using RenderHook = std::function<std::shared_ptr<const StitchPlan>()>;
    // Runs on the GUI thread with a plan that holds at least one colour block.
    using CompletionHook = std::function<void(const std::shared_ptr<const StitchPlan>&)>;
    // Queues a call for the GUI thread; callable from any thread. The call must be dropped
    // when the window it belongs to is gone.
    using Dispatcher = std::function<void(std::function<void()>)>;

    PreviewRenderer(RenderHook render_stitch_plan_hook, CompletionHook rendering_completed_hook, Dispatcher call_after);
    // Cancels the running render, if any, at its next check; the worker itself goes on
    // waiting until the process ends.
    ~PreviewRenderer();
    PreviewRenderer(const PreviewRenderer&) = delete;
    PreviewRenderer& operator=(const PreviewRenderer&) = delete;

    // Starts the worker if it is not running yet, then sets `stop`, then `refresh_needed`.
    void update();

    // Queues `call` for the GUI thread through the renderer's dispatcher.
    void call_after(std::function<void()> call) const;
    // The dispatcher itself, for a render hook that queues its own calls (error texts).
    const Dispatcher& dispatcher() const;

    ThreadEvent& refresh_needed() const;
    ThreadEvent& stop() const;
    bool started() const { return started_; }

private:
    struct Shared;
    static void run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    bool started_ = false;
};

// The document of a live-preview dialog with the lock that keeps the GUI thread's writes and
// a render's reading apart: the GUI thread writes into the document only inside `with`, and a
// render hook takes the lock only to copy what it reads, rendering from the copy, so that
// typing never waits for a render. Once the dialog has ended (`close`), the command's own
// thread owns the document again: a render that still asks for it is cancelled.
class DocumentLock {
public:
    explicit DocumentLock(host::Document& document) : document_(&document) {}
    DocumentLock(const DocumentLock&) = delete;
    DocumentLock& operator=(const DocumentLock&) = delete;

    // Runs `action` with the document while no other holder runs. After `close` it throws
    // ExitThread instead, which abandons the render that asked.
    template <class Action>
    decltype(auto) with(Action&& action) {
        std::lock_guard lock(mutex_);
        if (!document_) closed_error();
        return std::forward<Action>(action)(*document_);
    }

    // Waits for a holder to finish and hands the document back to the command for good.
    void close();
    bool closed() const;

private:
    [[noreturn]] static void closed_error();

    host::Document* document_;
    mutable std::mutex mutex_;
};

}  // namespace korvanell::gui
