#include "lib/gui/simulator/simulator_renderer.h"

#include <thread>

#include "lib/debug/debug.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/utils/process_end.h"

namespace korvanell::gui {

void ThreadEvent::set() {
    {
        std::lock_guard lock(mutex_);
        flag_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
}

void ThreadEvent::clear() {
    std::lock_guard lock(mutex_);
    flag_.store(false, std::memory_order_release);
}

void ThreadEvent::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return flag_.load(std::memory_order_acquire); });
}

// What the renderer and its worker share; the worker holds it for the rest of the process.
struct PreviewRenderer::Shared {
    RenderHook render_stitch_plan_hook;
    CompletionHook rendering_completed_hook;
    Dispatcher call_after;
    ThreadEvent refresh_needed;
    ThreadEvent stop;
};

PreviewRenderer::PreviewRenderer(RenderHook render_stitch_plan_hook, CompletionHook rendering_completed_hook,
                                 Dispatcher call_after)
    : shared_(std::make_shared<Shared>()) {
    shared_->render_stitch_plan_hook = std::move(render_stitch_plan_hook);
    shared_->rendering_completed_hook = std::move(rendering_completed_hook);
    shared_->call_after = std::move(call_after);
}

PreviewRenderer::~PreviewRenderer() {
    // Nobody will look at what the running render makes. refresh_needed stays clear, so the
    // worker waits for good once that render has stopped.
    if (started_) shared_->stop.set();
}

void PreviewRenderer::update() {
    if (!started_) {
        note_detached_thread();
        std::thread(&PreviewRenderer::run, shared_).detach();
        started_ = true;
    }
    // This order, and the worker's clearing in the opposite one, loses no request.
    shared_->stop.set();
    shared_->refresh_needed.set();
}

void PreviewRenderer::call_after(std::function<void()> call) const { shared_->call_after(std::move(call)); }

const PreviewRenderer::Dispatcher& PreviewRenderer::dispatcher() const { return shared_->call_after; }

ThreadEvent& PreviewRenderer::refresh_needed() const { return shared_->refresh_needed; }

ThreadEvent& PreviewRenderer::stop() const { return shared_->stop; }

void PreviewRenderer::run(std::shared_ptr<Shared> shared) {
    // check_stop_flag on this thread reads `stop`; on every other thread it does nothing.
    const ScopedStopFlag stop_flag(shared->stop.flag());
    for (;;) {
        shared->refresh_needed.wait();
        shared->refresh_needed.clear();
        shared->stop.clear();
        debug().log("update_patches");
        try {
            std::shared_ptr<const StitchPlan> plan = shared->render_stitch_plan_hook();
            if (plan && !plan->color_blocks.empty()) {
                shared->call_after([hook = shared->rendering_completed_hook, plan = std::move(plan)] { hook(plan); });
            }
        } catch (const ExitThread&) {
            debug().log("ExitThread caught");
            shared->stop.clear();
        } catch (...) {
            // Nothing a render raises ends the worker or the process, a request to end the
            // process included: a panel shows its users' errors itself, from its hook.
            debug().log_exception();
        }
    }
}

void DocumentLock::close() {
    std::lock_guard lock(mutex_);
    document_ = nullptr;
}

bool DocumentLock::closed() const {
    std::lock_guard lock(mutex_);
    return document_ == nullptr;
}

void DocumentLock::closed_error() { throw ExitThread(); }

}  // namespace korvanell::gui
