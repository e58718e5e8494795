// The simulator's work on a large plan: loading it (runs and commands for the canvas, colour
// sections and markers for the slider), which must stay linear in the stitches, and painting
// a frame with the whole plan sewn, which must keep up with the frame period. The paint
// benchmark needs a display (run it under xvfb-run); without one it is skipped.

#include <benchmark/benchmark.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/graphics.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "lib/gui/app.h"
#include "lib/gui/simulator/control_model.h"
#include "lib/gui/simulator/drawing_model.h"
#include "lib/gui/simulator/drawing_panel.h"
#include "lib/gui/simulator/slider_model.h"
#include "lib/stitch_plan/stitch_plan.h"

namespace {

using namespace korvanell;
using namespace korvanell::gui;

// Blocks of 5000 stitches in three colours; every 100th stitch jumps and every 250th trims,
// as fills and satins with travel between them give.
StitchPlan make_plan(int stitches) {
    const ThreadColor colors[] = {ThreadColor("#c81e1e"), ThreadColor("#1e50c8"), ThreadColor("#1e961e")};
    StitchPlan plan;
    for (int i = 0; i < stitches; ++i) {
        if (i % 5000 == 0) plan.new_color_block(colors[(i / 5000) % 3]);
        const double row = std::floor(i / 200.0);
        Stitch stitch((i % 200) * 1.5 + (i / 5000) * 3, row * 0.4);
        stitch.jump = i % 100 == 0;
        stitch.trim = i % 250 == 249;
        plan.color_blocks.back().add_stitch(stitch);
    }
    return plan;
}

struct NoEffects final : DrawingModel::Effects {
    void start_timer(int) override {}
    void stop_timer() override {}
    void repaint() override {}
    void set_status(int, const std::string&) override {}
    void on_start() override {}
    void on_stop() override {}
    void on_current_stitch(int, int) override {}
};

void BM_LoadPlan(benchmark::State& state) {
    const StitchPlan plan = make_plan(static_cast<int>(state.range(0)));
    NoEffects effects;
    for (auto _ : state) {
        DrawingModel drawing(effects);
        drawing.set_client_size(800, 600);
        drawing.load(plan);
        ControlModel control(5.0);
        SliderModel slider;
        control.load(plan, slider);
        benchmark::DoNotOptimize(drawing.plan().runs.size());
        benchmark::DoNotOptimize(slider.color_sections().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadPlan)->Arg(250000)->Arg(500000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_PaintSewnPlan(benchmark::State& state) {
    if (!start_window_toolkit()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const StitchPlan plan = make_plan(static_cast<int>(state.range(0)));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Simulator", wxDefaultPosition, wxSize(800, 600));
    auto* drawing = new DrawingPanel(frame, nullptr, nullptr);
    frame->Show();
    drawing->SetSize(800, 600);
    drawing->load(plan);
    drawing->stop();
    drawing->set_current_stitch(static_cast<double>(plan.num_stitches()));
    wxBitmap canvas(800, 600, 24);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            wxMemoryDC dc(canvas);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
            drawing->draw(*gc, 800, 600);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The paint time as a share of the frame period the animation aims at.
    state.counters["of_frame_period"] = seconds / static_cast<double>(state.iterations()) * TARGET_FPS;
    frame->Destroy();
}
BENCHMARK(BM_PaintSewnPlan)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
