#pragma once
// The encoder: rewrites a pattern into one that a writer can store record by record, within
// the writer's length limits, with middle-level commands resolved and thread changes planned.

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "tormelay/emb_constant.h"
#include "tormelay/emb_matrix.h"
#include "tormelay/emb_pattern.h"
#include "tormelay/value.h"

namespace tormelay {

double distance(double x0, double y0, double x1, double y1);
double distance_squared(double x0, double y0, double x1, double y1);
inline double towards(double a, double b, double amount) { return a + amount * (b - a); }
double angle_radians(double x0, double y0, double x1, double y1);
std::pair<double, double> oriented(double x0, double y0, double x1, double y1, double r);

class Transcoder {
public:
    // Reads the settings once. A length limit that is not a positive number, a needle count
    // below 1, an unknown thread-change command or another setting of the wrong kind is refused
    // with SettingError.
    explicit Transcoder(const Settings& settings = {});

    // Converts `source` into `destination` (cleared first when both are the same pattern).
    EmbPattern& transcode(const EmbPattern& source, EmbPattern& destination);

    bool position_will_exceed_constraint(std::optional<double> length = std::nullopt,
                                         std::optional<double> x = std::nullopt,
                                         std::optional<double> y = std::nullopt) const;

    struct ChangeEntry {
        std::optional<int> thread_index;
        std::optional<int> needle;
        ThreadPtr thread;
    };

private:
    void transcode_main();
    void build_thread_change_sequence();
    ChangeEntry& plan_entry(std::int64_t order);

    void add(Word command, double x, double y) { destination_->stitches.push_back({x, y, command | high_flags_}); }
    void add_here(Word command) { add(command, needle_x_, needle_y_); }
    void add_thread_change(Word command, std::optional<int> thread, std::optional<int> needle);

    void sewing_start(double x, double y);
    void jump_to_within_stitchrange(double x, double y);
    void interpolate_gap_stitches(double x1, double y1, double limit, Word command) {
        // Nearly every move is within the limit; only the others take the call.
        if (std::abs(x1 - needle_x_) > limit || std::abs(y1 - needle_y_) > limit) split_gap(x1, y1, limit, command);
    }
    void split_gap(double x1, double y1, double limit, Word command);
    void stitch_at(double x, double y) {
        add(STITCH, x, y);
        needle_x_ = x;
        needle_y_ = y;
    }
    void jump_at(double x, double y);
    void jump_to(double x, double y);
    void needle_to(double x, double y) {
        interpolate_gap_stitches(x, y, max_stitch_, JUMP);
        stitch_at(x, y);
    }
    void sew_to(double x, double y);
    void sequin_at(double x, double y);
    void stitch_with_contingency(double x, double y);
    void toggle_sequins();
    void trim_here();
    void stop_here();
    void end_here();
    void next_change_sequence();
    void color_break();
    void tie_off_and_trim_if_needed();
    void tie_off_trim_color_change();
    bool lookahead_stitch();
    void tie_on();
    void tie_off();
    void lock_stitch(double x, double y, double anchor_x, double anchor_y, double limit);
    std::pair<double, double> converted(const Record& r) const;
    std::pair<double, double> needle_before_transform() const;

    // Settings and policies (records of the source can change the policies during a pass).
    double max_stitch_ = 0;
    double max_jump_ = 0;
    bool full_jump_ = false;
    bool round_ = false;
    int needle_count_ = 5;
    Word thread_change_command_ = COLOR_CHANGE;
    Word sequin_contingency_ = CONTINGENCY_SEQUIN_JUMP;
    bool writes_speeds_ = true;
    bool explicit_trim_ = false;
    Word tie_on_contingency_ = CONTINGENCY_TIE_ON_NONE;
    Word tie_off_contingency_ = CONTINGENCY_TIE_OFF_NONE;
    Word long_stitch_contingency_ = CONTINGENCY_LONG_STITCH_JUMP_NEEDLE;
    EmbMatrix matrix_;

    // State of one pass.
    const EmbPattern* source_ = nullptr;
    EmbPattern* destination_ = nullptr;
    double needle_x_ = 0;
    double needle_y_ = 0;
    bool trimmed_ = true;
    std::int64_t order_index_ = -1;
    std::size_t position_ = 0;
    Word high_flags_ = 0;
    bool sequin_mode_ = false;
    bool jumping_ = false;
    std::map<std::int64_t, std::size_t> plan_index_;  // order number -> entry, entries kept in creation order
    std::vector<ChangeEntry> plan_;
    // Whether sewing follows before an END: the record that settled it last time (sewing, END or
    // the end of the records) and the answer, which holds for every position up to that record.
    std::size_t lookahead_settled_at_ = 0;
    bool lookahead_answer_ = false;
    bool lookahead_known_ = false;
};

}  // namespace tormelay
