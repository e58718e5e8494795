#pragma once
// The design inside the file package: records in sewing order, the thread list and metadata.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/number_text.h"
#include "tormelay/emb_constant.h"
#include "tormelay/emb_matrix.h"
#include "tormelay/emb_thread.h"
#include "tormelay/value.h"

namespace tormelay {

// One record: a position and the command word that says what the machine does there.
// A coordinate rounded to the nearest whole number, halves to even. One that rounds to zero
// from below becomes +0.0 (a zero keeps its sign), so that rounding adds no "-0" to the text
// formats.
inline double whole_coordinate(double v) { return v == 0 ? v : toolkit::round_half_even(v) + 0.0; }

struct Record {
    double x = 0;
    double y = 0;
    Word command = STITCH;

    Word command_number() const { return command & COMMAND_MASK; }
    bool operator==(const Record&) const = default;
};

// A run of records of one pattern with the thread that sews it. The span points into the
// pattern's records and stays valid until the records change.
struct RecordBlock {
    std::span<const Record> stitches;
    ThreadPtr thread;
};

struct DecodedRecord {
    std::size_t index;
    double x;
    double y;
    Word command;
    std::optional<int> thread;
    std::optional<int> needle;
    std::optional<int> order;
};

class EmbPattern {
public:
    EmbPattern() = default;
    // A copy has records of its own and shares the threads.
    EmbPattern(const EmbPattern&) = default;
    EmbPattern& operator=(const EmbPattern&) = default;
    EmbPattern(EmbPattern&&) = default;
    EmbPattern& operator=(EmbPattern&&) = default;

    std::vector<Record> stitches;
    ThreadList threadlist;
    ValueMap extras;

    // Equal records in order, equal threads (by thread equality, not identity) in order and
    // equal metadata; where relative builders would start does not count.
    bool operator==(const EmbPattern& other) const;
    // "EmbPattern NAME (commands: %3d, threads: %3d)" with the metadata `name`, without the
    // name and its blank when the metadata lacks it.
    std::string str() const;

    // Where relative builders start; moved only by appending at an absolute point.
    double previous_x() const { return previous_x_; }
    double previous_y() const { return previous_y_; }
    void clear();

    std::size_t size() const { return stitches.size(); }
    Record& operator[](std::size_t i) { return stitches[i]; }
    const Record& operator[](std::size_t i) const { return stitches[i]; }

    // --- builders -----------------------------------------------------------------------------
    using Position = std::optional<std::int64_t>;
    void stitch(double dx = 0, double dy = 0, Position position = std::nullopt);
    void stitch_abs(double x, double y, Position position = std::nullopt);
    void move(double dx = 0, double dy = 0, Position position = std::nullopt);
    void move_abs(double x, double y, Position position = std::nullopt);
    void trim(double dx = 0, double dy = 0, Position position = std::nullopt);
    void stop(double dx = 0, double dy = 0, Position position = std::nullopt);
    void color_change(double dx = 0, double dy = 0, Position position = std::nullopt);
    void needle_change(int needle = 0, double dx = 0, double dy = 0, Position position = std::nullopt);
    void sequin_mode(double dx = 0, double dy = 0, Position position = std::nullopt);
    void sequin_eject(double dx = 0, double dy = 0, Position position = std::nullopt);
    void end(double dx = 0, double dy = 0, Position position = std::nullopt);

    void add_stitch_absolute(Word cmd, double x = 0, double y = 0);
    void add_stitch_relative(Word cmd, double dx = 0, double dy = 0);
    void add_command(Word cmd, double x = 0, double y = 0);
    void prepend_command(Word cmd, double x = 0, double y = 0);
    // List insertion: a negative position counts from the end; beyond either end appends there.
    void insert(std::int64_t position, Word cmd, double x = 0, double y = 0);
    void insert_stitch_relative(std::int64_t position, Word cmd, double dx = 0, double dy = 0);

    // --- threads and metadata -----------------------------------------------------------------
    void add_thread(ThreadPtr thread);  // stored itself, not a copy
    void add_thread(const EmbThread& thread);
    void add_thread(std::int64_t color);
    void add_thread(std::string_view color_text);
    void add_thread(const ValueMap& dictionary);
    void metadata(std::string_view name, Value data) { extras.set(name, std::move(data)); }
    Value get_metadata(std::string_view name, Value fallback = Value()) const {
        return extras.get(name, std::move(fallback));
    }
    // std::out_of_range for an index outside the list.
    const ThreadPtr& get_thread(std::size_t index) const { return threadlist.at(index); }
    // The thread at the index, or a new random filler (not added to the list).
    ThreadPtr get_thread_or_filler(std::size_t index) const;
    static ThreadPtr get_random_thread();
    // Distinct threads by thread equality, in order of first appearance.
    ThreadList get_unique_threadlist() const;
    ThreadList get_singleton_threadlist() const;

    // --- queries ------------------------------------------------------------------------------
    // (min x, min y, max x, max y) over every record; the infinities for an empty pattern.
    std::array<double, 4> bounds() const;
    std::array<double, 4> extends() const { return bounds(); }
    std::array<double, 4> extents() const { return bounds(); }
    // What a writer needs to know of the records before it starts, from one walk over them.
    struct Survey {
        std::array<double, 4> bounds;  // as bounds() gives them
        std::size_t color_blocks = 0;  // the threads that fix_color_count makes sure of
        bool has_stop = false;         // whether interpolate_stop_as_duplicate_color has work
    };
    Survey survey() const;
    std::size_t count_stitch_commands(Word command_number) const;
    std::size_t count_color_changes() const { return count_stitch_commands(COLOR_CHANGE); }
    std::size_t count_needle_sets() const { return count_stitch_commands(NEEDLE_SET); }
    std::size_t count_stitches() const { return stitches.size(); }
    std::size_t count_threads() const { return threadlist.size(); }
    std::vector<Record> get_match_commands(Word command_number) const;

    // --- block iterators ----------------------------------------------------------------------
    std::vector<RecordBlock> get_as_stitchblock() const;
    std::vector<std::span<const Record>> get_as_command_blocks() const;
    std::vector<RecordBlock> get_as_colorblocks() const;
    std::vector<DecodedRecord> get_as_stitches() const;

    // --- composition --------------------------------------------------------------------------
    // Points (x, y) as STITCH, then a COLOR_BREAK; nothing (not even the break) for no points.
    void add_block(const std::vector<std::pair<double, double>>& points, ThreadPtr thread = nullptr);
    void add_block(const std::vector<Record>& points, ThreadPtr thread = nullptr);
    // Plain numbers x0, y0, x1, y1, ... (an even count), each pair a STITCH.
    void add_block(const std::vector<double>& coordinates, ThreadPtr thread = nullptr);
    void add_stitchblock(std::span<const Record> records, const ThreadPtr& thread);
    void add_pattern(const EmbPattern& pattern, std::optional<double> dx = std::nullopt,
                     std::optional<double> dy = std::nullopt, std::optional<double> sx = std::nullopt,
                     std::optional<double> sy = std::nullopt, std::optional<double> rotate = std::nullopt);
    EmbPattern operator+(const EmbPattern& other) const;
    EmbPattern& operator+=(const EmbPattern& other);
    EmbPattern& operator+=(const ThreadPtr& thread);  // add_thread, then a colour change if sewn
    EmbPattern& operator+=(std::string_view color_text);
    EmbPattern& operator+=(Word command);  // add_command at (0, 0)
    // Points appended as STITCH records, without thread and without a closing COLOR_BREAK.
    EmbPattern& operator+=(const std::vector<std::pair<double, double>>& points);
    // A metadata entry.
    EmbPattern& operator+=(const std::pair<std::string, Value>& entry);

    // --- whole-pattern operations ---------------------------------------------------------------
    void fix_color_count();
    // Random filler threads up to `count` threads; fix_color_count with a count at hand.
    void fill_threads_to(std::size_t count);
    void interpolate_duplicate_color_as_stop();
    void interpolate_stop_as_duplicate_color(Word thread_change_command = COLOR_CHANGE);
    void interpolate_trims(std::optional<int> jumps_to_require_trim = std::nullopt,
                           std::optional<double> distance_to_require_trim = std::nullopt, bool clipping = true);
    void interpolate_frame_eject();
    void translate(double dx, double dy);
    void transform(const EmbMatrix& matrix);
    void move_center_to_origin();
    void append_translation(double x, double y) { add_stitch_relative(MATRIX_TRANSLATE, x, y); }
    EmbPattern get_normalized_pattern(const Settings& settings = {}) const;
    EmbPattern get_pattern_interpolate_trim(int jumps_to_require_trim) const;
    EmbPattern get_pattern_merge_jumps() const;
    EmbPattern get_stable_pattern() const;

private:
    void relative_builder(Word cmd, double dx, double dy, Position position);
    void absolute_builder(Word cmd, double x, double y, Position position);

    double previous_x_ = 0;
    double previous_y_ = 0;
};

// The text after the last dot of the last path component, case unchanged; empty when the
// component has no dot, begins with its only dot or ends with a dot.
std::string get_extension_by_filename(std::string_view filename);

}  // namespace tormelay
