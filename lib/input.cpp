#include "lib/input.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "host/extension.h"
#include "lib/commands_placement.h"
#include "lib/exceptions.h"
#include "lib/i18n.h"
#include "lib/stitch_plan/rendering.h"
#include "lib/stitches/fill.h"
#include "lib/svg/units.h"
#include "lib/utils/system_exit.h"
#include "toolkit/number_text.h"
#include "tormelay/tormelay.h"

namespace korvanell {

namespace {

ThreadColor block_color(const tormelay::ThreadPtr& thread) {
    // A reader may leave a block without thread (a colour index it could not resolve); it is
    // drawn black rather than dropped.
    return thread ? ThreadColor(*thread) : ThreadColor();
}

[[noreturn]] void cannot_open(const std::string& path) {
    refuse(_("File does not exist and cannot be opened. Please correct the file path and try again.") + "\r" + path);
}

}  // namespace

void validate_file_path(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) cannot_open(path);
    // Text readers treat a file they cannot open as empty; an unreadable file must fail here.
    std::ifstream probe(path, std::ios::binary);
    if (!probe) cannot_open(path);
}

namespace {

// The plan's colour block as import_stitch_plan keeps it.
class PlanBlock {
public:
    PlanBlock() = default;
    explicit PlanBlock(const ThreadColor& color) : block_(color) {}
    bool empty() const { return block_.stitches.empty(); }
    void reserve(std::size_t stitches) { block_.stitches.reserve(stitches); }
    void add_stitch(double x, double y) { block_.add_stitch(x, y); }
    void add_trim() { block_.add_stitch(StitchOptions().set_trim()); }
    void add_stop() { block_.add_stitch(StitchOptions().set_stop()); }
    void drop_final_stop() {
        if (block_.stitches.back().stop) block_.stitches.pop_back();
    }
    ColorBlock take() && { return std::move(block_); }

private:
    ColorBlock block_;
};

// Where drawing a design to write pauses, so that the symbols of what is drawn are placed and
// its elements fixed as markup: after slices small enough that their elements take little room
// while they wait, large enough that the workers placing the symbols seldom run dry between
// them. A design to edit is drawn whole.
class Slices {
public:
    explicit Slices(std::function<void()> pause) : pause_(std::move(pause)) {}
    bool full() const { return pause_ && (runs_ >= kRuns || points_ >= kPoints); }
    void count(std::size_t points) {
        ++runs_;
        points_ += points;
    }
    void pause() {
        if (!pause_) return;
        pause_();
        runs_ = points_ = 0;
    }

private:
    static constexpr std::size_t kRuns = 4096;
    static constexpr std::size_t kPoints = std::size_t{1} << 18;
    std::function<void()> pause_;
    std::size_t runs_ = 0, points_ = 0;
};

// A colour block as the import draws it: the runs that color_block_to_point_lists finds in the
// plan's block and how the block ends, without the plan's stitches, which take several times
// the room of their points.
class DrawnBlock {
public:
    DrawnBlock() = default;
    explicit DrawnBlock(const ThreadColor& color) : color_(color) {}
    bool empty() const { return !stitched_; }
    void reserve(std::size_t stitches) { points_.reserve(stitches); }
    void add_stitch(double x, double y) {
        last_ = Point(x, y);
        points_.push_back(last_);
        stitched_ = true;
        trim_after_ = stop_after_ = false;
    }
    // As in the plan's drawing: a trim ends the run; one that meets an empty run becomes its
    // first point, where the block's last stitch lies.
    void add_trim() {
        if (points_.size() > run_start_) {
            end_run();
        } else {
            points_.push_back(last_);
        }
        trim_after_ = true;
        stop_after_ = false;
    }
    void add_stop() { stop_after_ = true; }
    void drop_final_stop() { stop_after_ = false; }

    // Draws the block's runs as color_block_to_paths draws the plan's block, but a run of more
    // points than a drawn path may have nodes as several paths, each beginning where the one
    // before it ends and with no trim between them: the file's run is no object the user drew,
    // and its paths must open, take their symbols and be sewn again like any other. The paths
    // are added a slice at a time, each slice with all its marks, and `slices` may pause the
    // drawing after each.
    void draw(const host::Node& svg, host::Node destination, const StrokeCommandAdder& marks, Slices& slices) {
        end_run();
        std::vector<std::span<const Point>> paths;
        auto start_path = [&](std::span<const Point> path) {
            // A slice ends only where another run follows it, which its trim is marked for.
            if (!paths.empty() && slices.full()) {
                runs_to_paths(paths, color_, true, false, svg, destination, marks);
                paths.clear();
                slices.pause();
            }
            paths.push_back(path);
            slices.count(path.size());
        };
        std::size_t start = 0;
        for (const std::size_t end : run_ends_) {
            while (end - start > kMaxPathPoints) {
                // The piece goes out alone, ended by no mark.
                start_path(std::span<const Point>(points_.data() + start, kMaxPathPoints));
                runs_to_paths(paths, color_, false, false, svg, destination, marks);
                paths.clear();
                slices.pause();
                start += kMaxPathPoints - 1;
            }
            start_path(std::span<const Point>(points_.data() + start, end - start));
            start = end;
        }
        runs_to_paths(paths, color_, trim_after_, stop_after_, svg, destination, marks);
    }

private:
    // The most nodes a drawn path may have (EmbroideryElement::parse_path).
    static constexpr std::size_t kMaxPathPoints = static_cast<std::size_t>(kMaxElementStitches);

    // Runs of fewer than two points are not drawn.
    void end_run() {
        if (points_.size() - run_start_ >= 2) {
            run_ends_.push_back(points_.size());
            run_start_ = points_.size();
        } else {
            points_.resize(run_start_);
        }
    }

    ThreadColor color_;
    std::vector<Point> points_;          // the runs one after another
    std::vector<std::size_t> run_ends_;  // where each finished run ends in points_
    std::size_t run_start_ = 0;          // where the open run begins
    Point last_;
    bool stitched_ = false;
    bool trim_after_ = false;  // the last stitch or mark other than a stop is a trim
    bool stop_after_ = false;  // the last is a stop
};

// The colour blocks of the plan that import_stitch_plan builds, each as a Block (PlanBlock or
// DrawnBlock), handed to `take` one by one in order as they are completed. The last non-empty
// block is held back until the records end, as it loses a final stop mark.
template <class Block, class Take>
void import_color_blocks(const std::vector<tormelay::RecordBlock>& blocks, std::string_view import_commands,
                         Take&& take) {
    const double scale = PIXELS_PER_MM / 10.0;
    const bool split_only = import_commands == "none";
    std::optional<Block> held;
    Block current;
    auto start_block = [&](Block next) {
        if (!current.empty()) {
            if (held) take(std::move(*held));
            held = std::move(current);
        }
        current = std::move(next);
    };
    for (const tormelay::RecordBlock& block : blocks) {
        const ThreadColor color = block_color(block.thread);
        start_block(Block(color));
        // Room for the stitches and marks only: text formats give a move before every stitch.
        current.reserve(static_cast<std::size_t>(
            std::count_if(block.stitches.begin(), block.stitches.end(), [](const tormelay::Record& record) {
                return record.command == tormelay::STITCH || record.command == tormelay::TRIM ||
                       record.command == tormelay::STOP;
            })));
        for (const tormelay::Record& record : block.stitches) {
            if (record.command == tormelay::STITCH) current.add_stitch(record.x * scale, record.y * scale);
            if (current.empty()) continue;
            if (record.command == tormelay::TRIM) {
                if (split_only) {
                    start_block(Block(color));
                } else {
                    current.add_trim();
                }
            } else if (record.command == tormelay::STOP) {
                if (!split_only) current.add_stop();
                start_block(Block(color));
            }
        }
    }
    start_block(Block());
    if (!held) return;
    held->drop_final_stop();
    take(std::move(*held));
}

}  // namespace

StitchPlan import_stitch_plan(const tormelay::EmbPattern& pattern, std::string_view import_commands) {
    StitchPlan plan;
    import_color_blocks<PlanBlock>(pattern.get_as_colorblocks(), import_commands,
                                   [&](PlanBlock&& block) { plan.add_color_block(std::move(block).take()); });
    return plan;
}

std::unique_ptr<host::Document> generate_stitch_plan(const std::string& path, std::string_view import_commands,
                                                     ImportedDesign use) {
    validate_file_path(path);
    std::optional<tormelay::EmbPattern> pattern;
    try {
        pattern = tormelay::read(path);
    } catch (const std::exception& failure) {
        // Readers fail only on what the file holds (a damaged or cut-short file); that is no
        // fault of the program. A sound file too large for the memory there is is no damage.
        if (is_out_of_memory(std::current_exception())) throw;
        throw UnreadableFile(failure.what());
    }
    if (!pattern) {
        refuse(_("Korvanell cannot open files of this type:") + " " + path);
    }

    // Every stitch record becomes a stitch of the plan at the same place, and only those do:
    // the marks repeat a stitch's place. So the records alone tell the page size, and whether
    // there is anything to draw.
    // Read once: a block without thread gets a new filler colour each time it is read.
    std::vector<tormelay::RecordBlock> blocks = pattern->get_as_colorblocks();
    const double scale = PIXELS_PER_MM / 10.0;
    bool stitches = false;
    double ex = 0, ey = 0;
    for (const tormelay::RecordBlock& block : blocks) {
        for (const tormelay::Record& record : block.stitches) {
            if (record.command != tormelay::STITCH) continue;
            stitches = true;
            const double x = record.x * scale, y = record.y * scale;
            ex = std::max({ex, -x, x});
            ey = std::max({ey, -y, y});
        }
    }
    if (!stitches) {
        refuse(_("The file holds no stitches:") + " " + path);
    }

    std::unique_ptr<host::Document> document = host::Document::create();
    host::Node root = document->root();
    const std::string width = toolkit::shortest_text(2 * ex);
    const std::string height = toolkit::shortest_text(2 * ey);
    root.set("width", width);
    root.set("height", height);
    root.set("viewBox", "0 0 " + width + " " + height);

    // The blocks' runs are taken from the records first, and the records let go before anything
    // is drawn: a large design is held as records, runs and drawing at no time. The trim and
    // stop symbols are placed together once the runs are drawn, and before the layer is moved,
    // which would change their groups' correction transform.
    std::vector<DrawnBlock> drawn;
    import_color_blocks<DrawnBlock>(blocks, import_commands,
                                    [&](DrawnBlock&& block) { drawn.push_back(std::move(block)); });
    blocks.clear();
    pattern.reset();

    StrokeCommandBatch commands;
    const StrokeCommandAdder marks = import_commands == "symbols" ? commands.adder() : StrokeCommandAdder();
    host::Node layer = new_stitch_plan_layer(root);
    host::Node group;
    Slices slices(use == ImportedDesign::to_edit ? std::function<void()>() : [&] {
        commands.place();
        layer.commit_children(group);
        group.commit_children();
    });
    for (std::size_t index = 0; index < drawn.size(); ++index) {
        group = add_color_block_group(layer, index);
        drawn[index].draw(root, group, marks, slices);
        drawn[index] = DrawnBlock();
        if (slices.full()) slices.pause();
    }
    commands.place();

    // The label is the plain file name; the XML writer escapes it once, so the host shows the
    // name exactly as it is spelled.
    layer.set("inkscape:label", std::filesystem::path(path).filename().string());
    layer.remove_attribute("id");
    layer.set("transform", "translate(" + toolkit::shortest_text(ex) + "," + toolkit::shortest_text(ey) + ")");
    return document;
}

StitchPlan stitch_plan_from_file(const std::string& path) {
    StitchPlan plan;
    const std::optional<tormelay::EmbPattern> pattern = tormelay::read(path);
    if (!pattern) return plan;
    const double scale = PIXELS_PER_MM / 10.0;
    for (const tormelay::RecordBlock& block : pattern->get_as_colorblocks()) {
        ColorBlock& target = plan.new_color_block(block.thread ? ThreadColor(*block.thread) : ThreadColor());
        target.stitches.reserve(block.stitches.size());
        for (const tormelay::Record& record : block.stitches) {
            target.add_stitch(
                record.x * scale, record.y * scale,
                StitchOptions().set_jump(record.command == tormelay::JUMP).set_trim(record.command == tormelay::TRIM));
        }
    }
    return plan;
}

}  // namespace korvanell
