/*
 * Rewrites a pattern into low-level records, splitting long moves according to the length limits
 * and policies. The constructor turns settings into limits, policies and a starting matrix. A pass
 * then walks the source twice: build_thread_change_sequence() plans threads and needles, and
 * transcode_main() writes the output. Moves are measured from the needle position, kept in output
 * coordinates, while trimmed_ decides whether the next stitch must go through sewing_start().
 * Source records can change limits, policies and the matrix on the way, which affects the records
 * after them.
 */
#include "tormelay/emb_encoder.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "tormelay/emb_functions.h"
#include "tormelay/exceptions.h"
#include "tormelay/format.h"

namespace tormelay {

namespace {

// A single move is never split into more steps than this: a limit that small against the
// distance can only come from a mistaken setting, and the output would not fit in memory.
constexpr double kMaxSteps = 10'000'000;
// Splitting never grows a design beyond this many records (over a gigabyte of records); a
// design that would needs a larger length limit.
constexpr std::size_t kMaxOutputRecords = 50'000'000;

// A missing or null setting means no limit. The negated comparison refuses NaN together with zero
// and negative numbers, which matters because split_gap() divides by the result.
double length_setting(const Settings& s, const char* key) {
    const Value* v = s.find(key);
    if (v == nullptr || v->is_null()) return kNoDistanceLimit;
    const auto n = v->number();
    if (!n || !(*n > 0)) {
        throw SettingError(std::string("The setting ") + key + " must be a number greater than 0.");
    }
    return *n;
}

// Unlike the other readers here, a key that is present but null does not take the fallback:
// truthy() decides.
bool bool_setting(const Settings& s, const char* key, bool fallback) {
    const Value* v = s.find(key);
    return v == nullptr ? fallback : v->truthy();
}

std::optional<Word> word_setting(const Settings& s, const char* key) {
    const Value* v = s.find(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (v->is_int()) return v->as_int();
    if (const auto n = v->number(); n && std::abs(*n) < 1e15) return static_cast<Word>(*n);
    throw SettingError(std::string("The setting ") + key + " must be a command number.");
}

// True and false choose between the two policies passed in, and an integer is taken as a policy
// number without a check. A value of another kind gives none instead of an error.
Word tie_setting(const Settings& s, const char* key, Word three_small, Word none) {
    const Value* v = s.find(key);
    if (v == nullptr || v->is_null()) return none;
    if (v->is_bool()) return v->as_bool() ? three_small : none;
    if (v->is_int()) return v->as_int();
    // Options from the command line arrive as floating-point numbers; a policy constant given
    // that way still counts.
    if (v->is_double() && std::abs(v->as_double()) < 1e15) return static_cast<Word>(v->as_double());
    return none;
}

std::optional<std::pair<double, double>> pair_setting(const Settings& s, const char* key, bool single_ok) {
    const Value* v = s.find(key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (v->is_numbers() && v->as_numbers().size() >= 2) return std::pair{v->as_numbers()[0], v->as_numbers()[1]};
    if (single_ok) {
        if (const auto n = v->number()) return std::pair{*n, *n};
    }
    throw SettingError(std::string("The setting ") + key + " must be a pair of numbers.");
}

// Compares the whole word, so a stitch with a nonzero upper field does not count. tie_on() and
// tie_off() pass the command unmasked.
bool stitch_like(Word whole) {
    return whole == STITCH || whole == NEEDLE_AT || whole == SEW_TO || whole == SEQUIN_EJECT;
}

}  // namespace

double distance(double x0, double y0, double x1, double y1) { return std::hypot(x1 - x0, y1 - y0); }
double distance_squared(double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    return dx * dx + dy * dy;
}
double angle_radians(double x0, double y0, double x1, double y1) { return std::atan2(y1 - y0, x1 - x0); }
// Gives the point at distance r from the first point in the direction of the second: from 0,0
// towards 3,4 with r = 10 it is 6,8. For equal points atan2 yields 0, so the result lies r along
// x.
std::pair<double, double> oriented(double x0, double y0, double x1, double y1, double r) {
    const double a = angle_radians(x0, y0, x1, y1);
    return {x0 + r * std::cos(a), y0 + r * std::sin(a)};
}

Transcoder::Transcoder(const Settings& s) {
    max_stitch_ = length_setting(s, "max_stitch");
    max_jump_ = length_setting(s, "max_jump");
    full_jump_ = bool_setting(s, "full_jump", false);
    round_ = bool_setting(s, "round", false);
    if (const Value* v = s.find("needle_count"); v != nullptr && !v->is_null()) {
        const auto n = v->number();
        if (!n || !(*n >= 1) || *n > 1e9) throw SettingError("The setting needle_count must be at least 1.");
        needle_count_ = static_cast<int>(*n);
    }
    thread_change_command_ = word_setting(s, "thread_change_command").value_or(COLOR_CHANGE);
    if (thread_change_command_ != COLOR_CHANGE && thread_change_command_ != NEEDLE_SET &&
        thread_change_command_ != STOP) {
        throw SettingError("The setting thread_change_command must be COLOR_CHANGE, NEEDLE_SET or STOP.");
    }
    if (thread_change_command_ == NEEDLE_SET && needle_count_ <= 1) thread_change_command_ = STOP;
    const bool strip_sequins = bool_setting(s, "strip_sequins", true);
    if (s.contains("sequin_contingency")) {
        sequin_contingency_ = word_setting(s, "sequin_contingency")
                                  .value_or(strip_sequins ? CONTINGENCY_SEQUIN_JUMP : CONTINGENCY_SEQUIN_UTILIZE);
    } else {
        sequin_contingency_ = strip_sequins ? CONTINGENCY_SEQUIN_JUMP : CONTINGENCY_SEQUIN_UTILIZE;
    }
    writes_speeds_ = bool_setting(s, "writes_speeds", true);
    explicit_trim_ = bool_setting(s, "explicit_trim", false);
    tie_on_contingency_ = tie_setting(s, "tie_on", CONTINGENCY_TIE_ON_THREE_SMALL, CONTINGENCY_TIE_ON_NONE);
    tie_off_contingency_ = tie_setting(s, "tie_off", CONTINGENCY_TIE_OFF_THREE_SMALL, CONTINGENCY_TIE_OFF_NONE);
    long_stitch_contingency_ = word_setting(s, "long_stitch_contingency").value_or(CONTINGENCY_LONG_STITCH_JUMP_NEEDLE);

    // The order translate, scale, rotate is part of the result: matrix steps do not commute in
    // general, so swapping these lines would place designs differently.
    if (const auto t = pair_setting(s, "translate", false)) matrix_.post_translate(t->first, t->second);
    if (const auto sc = pair_setting(s, "scale", true)) matrix_.post_scale(sc->first, sc->second);
    if (const Value* r = s.find("rotate"); r != nullptr && !r->is_null()) {
        const auto n = r->number();
        if (!n) throw SettingError("The setting rotate must be a number.");
        matrix_.post_rotate(*n);
    }
}

EmbPattern& Transcoder::transcode(const EmbPattern& source, EmbPattern& destination) {
    EmbPattern copy;
    const EmbPattern* src = &source;
    // Clearing the destination would destroy the source when both are one pattern, so the pass
    // then reads a copy. A separate destination is not cleared; new records are appended to those
    // it holds.
    if (&source == &destination) {
        copy = source;
        destination.clear();
        src = &copy;
    }
    source_ = src;
    destination_ = &destination;
    for (const auto& [key, value] : src->extras) destination.extras.set(key, value);
    transcode_main();
    source_ = nullptr;
    destination_ = nullptr;
    return destination;
}

// Checks each axis by itself, as interpolate_gap_stitches() does: with a limit of 121 a move of
// 100,100 passes although it is about 141 long. A given target needs both coordinates; otherwise
// the record at position_ is used, or 0,0 if there is none.
bool Transcoder::position_will_exceed_constraint(std::optional<double> length, std::optional<double> x,
                                                 std::optional<double> y) const {
    const double limit = length.value_or(max_stitch_);
    double tx = 0;
    double ty = 0;
    if (x && y) {
        tx = *x;
        ty = *y;
    } else if (source_ != nullptr && position_ < source_->stitches.size()) {
        std::tie(tx, ty) = converted(source_->stitches[position_]);
    }
    return std::abs(tx - needle_x_) > limit || std::abs(ty - needle_y_) > limit;
}

std::pair<double, double> Transcoder::converted(const Record& r) const {
    return matrix_.point_in_matrix_space(r.x, r.y);
}

// Finds or creates the entry for an order number. The returned reference holds until the next
// call, since growing plan_ can move its entries.
Transcoder::ChangeEntry& Transcoder::plan_entry(std::int64_t order) {
    const auto it = plan_index_.find(order);
    if (it != plan_index_.end()) return plan_[it->second];
    plan_index_.emplace(order, plan_.size());
    plan_.emplace_back();
    return plan_.back();
}

// Plans changes by order number, where order 0 is the first block. A change before sewing
// describes order 0, while a first sewing record moves index to 1. So STITCH, COLOR_CHANGE,
// STITCH, COLOR_CHANGE puts the two changes at orders 1 and 2, and order 0 is filled with
// defaults.
void Transcoder::build_thread_change_sequence() {
    plan_.clear();
    plan_index_.clear();
    plan_entry(0);
    std::int64_t last = 0;
    std::int64_t index = 0;
    for (const Record& r : source_->stitches) {
        const Word c = r.command & COMMAND_MASK;
        if (index == 0 && (c == STITCH || c == SEW_TO || c == NEEDLE_AT || c == SEQUIN_EJECT)) index = 1;
        ChangeEntry* entry = nullptr;
        if (c == SET_CHANGE_SEQUENCE) {
            const auto d = decode_embroidery_command(r.command);
            entry = d.order ? &plan_entry(*d.order) : &plan_entry(last++);
        } else if (c == NEEDLE_SET || c == COLOR_CHANGE || c == COLOR_BREAK) {
            entry = &plan_entry(index);
            if (index >= last) last = index + 1;
            ++index;
        } else {
            continue;
        }
        const auto d = decode_embroidery_command(r.command);
        if (d.thread) {
            entry->thread_index = *d.thread;
            entry->thread = source_->get_thread_or_filler(static_cast<std::size_t>(*d.thread));
        }
        if (d.needle) entry->needle = *d.needle;
    }
    int thread_counter = 0;
    std::int64_t needle_counter = 1;
    // Defaults are given in the order the entries were created, not by order number. The counters
    // advance only for entries that lack the value, and needles wrap: with 5 needles the sixth
    // default is needle 1 again.
    for (auto& e : plan_) {
        if (!e.thread_index) e.thread_index = thread_counter++;
        if (!e.needle) {
            e.needle = static_cast<int>(((needle_counter - 1) % needle_count_) + 1);
            ++needle_counter;
        }
        if (!e.thread) e.thread = source_->get_thread_or_filler(static_cast<std::size_t>(*e.thread_index));
    }
}

// Asked at colour breaks only, so the walk goes forward from there on demand; an answer is kept
// until the position passes the record that settled it, so no record is looked at twice.
bool Transcoder::lookahead_stitch() {
    const auto& records = source_->stitches;
    if (!lookahead_known_ || position_ > lookahead_settled_at_) {
        std::size_t i = position_;
        bool follows = false;
        for (; i < records.size(); ++i) {
            const Word w = records[i].command;
            if (w == STITCH || w == NEEDLE_AT || w == SEW_TO || w == TIE_ON || w == SEQUIN_EJECT) {
                follows = true;
                break;
            }
            // Sewing after an END does not count, because transcode_main() stops there and does
            // not write it.
            if (w == END) break;
        }
        lookahead_settled_at_ = i;
        lookahead_answer_ = follows;
        lookahead_known_ = true;
    }
    return lookahead_answer_;
}

// Starting with trimmed_ true sends the first stitch through sewing_start(), and order_index_ at
// -1 means that no thread change has been made yet. The lookahead answer is dropped because it
// belongs to the records of an earlier pass.
void Transcoder::transcode_main() {
    needle_x_ = 0;
    needle_y_ = 0;
    trimmed_ = true;
    order_index_ = -1;
    position_ = 0;
    high_flags_ = 0;
    build_thread_change_sequence();
    lookahead_known_ = false;
    if (thread_change_command_ == NEEDLE_SET) {
        destination_->threadlist.insert(destination_->threadlist.end(), source_->threadlist.begin(),
                                        source_->threadlist.end());
    }
    const auto& records = source_->stitches;
    // Splits and locks add records; room for an eighth more avoids moving a large output.
    destination_->stitches.reserve(destination_->stitches.size() + records.size() + records.size() / 8 + 64);
    bool ended = false;
    for (position_ = 0; position_ < records.size(); ++position_) {
        const Record& r = records[position_];
        auto [x, y] = converted(r);
        if (round_) {
            x = whole_coordinate(x);
            y = whole_coordinate(y);
        }
        const Word command = r.command & COMMAND_MASK;
        high_flags_ = r.command & FLAGS_MASK;
        switch (command) {
            case STITCH:
                if (trimmed_) {
                    sewing_start(x, y);
                } else if (jumping_) {
                    // After a STITCH_BREAK the gap is crossed with jumps whatever the long-stitch
                    // policy says, and this stitch ends the break.
                    needle_to(x, y);
                    jumping_ = false;
                } else {
                    stitch_with_contingency(x, y);
                }
                break;
            case NEEDLE_AT:
            case SEW_TO:
                if (trimmed_) {
                    sewing_start(x, y);
                } else if (jumping_) {
                    needle_to(x, y);
                    jumping_ = false;
                } else if (command == NEEDLE_AT) {
                    needle_to(x, y);
                } else {
                    sew_to(x, y);
                }
                break;
            case SEQUIN_EJECT:
                // This comes before sequin mode is switched on, because jumps made on the way to
                // the start would switch it off again.
                if (trimmed_) sewing_start(x, y);
                if (!sequin_mode_) toggle_sequins();
                sequin_at(x, y);
                break;
            case JUMP:
                if (!jumping_) jump_to(x, y);
                break;
            case STITCH_BREAK: jumping_ = true; break;
            case TRIM:
            case SEQUENCE_BREAK: tie_off_and_trim_if_needed(); break;
            case FRAME_EJECT:
                tie_off_and_trim_if_needed();
                jump_to(x, y);
                stop_here();
                break;
            case COLOR_CHANGE:
            case NEEDLE_SET: tie_off_trim_color_change(); break;
            case COLOR_BREAK: color_break(); break;
            case STOP: stop_here(); break;
            case TIE_ON: tie_on(); break;
            case TIE_OFF: tie_off(); break;
            case SEQUIN_MODE: toggle_sequins(); break;
            case SLOW:
            case FAST:
                if (writes_speeds_) add_here(command);
                break;
            case END:
                end_here();
                ended = true;
                break;
            case CONTINGENCY_TIE_ON_THREE_SMALL:
            case CONTINGENCY_TIE_ON_NONE: tie_on_contingency_ = command; break;
            case CONTINGENCY_TIE_OFF_THREE_SMALL:
            case CONTINGENCY_TIE_OFF_NONE: tie_off_contingency_ = command; break;
            case OPTION_MAX_JUMP_LENGTH:
            case OPTION_MAX_STITCH_LENGTH:
                // The limit is a length, not a position, so the raw value is used without the
                // matrix. The negated test also refuses NaN.
                if (!(r.x > 0)) {
                    throw std::invalid_argument("A length limit in the design must be a number greater than 0.");
                }
                (command == OPTION_MAX_JUMP_LENGTH ? max_jump_ : max_stitch_) = r.x;
                break;
            case OPTION_EXPLICIT_TRIM: explicit_trim_ = true; break;
            case OPTION_IMPLICIT_TRIM: explicit_trim_ = false; break;
            case CONTINGENCY_LONG_STITCH_NONE:
            case CONTINGENCY_LONG_STITCH_JUMP_NEEDLE:
            case CONTINGENCY_LONG_STITCH_SEW_TO: long_stitch_contingency_ = command; break;
            case CONTINGENCY_SEQUIN_REMOVE:
            case CONTINGENCY_SEQUIN_STITCH:
            case CONTINGENCY_SEQUIN_JUMP:
                // Must happen before the policy changes: toggle_sequins() does nothing under
                // another policy than CONTINGENCY_SEQUIN_UTILIZE, so sequin_mode_ would stay on.
                if (sequin_mode_) toggle_sequins();
                sequin_contingency_ = command;
                break;
            case CONTINGENCY_SEQUIN_UTILIZE: sequin_contingency_ = command; break;
            case MATRIX_TRANSLATE: matrix_.post_translate(r.x, r.y); break;
            case MATRIX_SCALE_ORIGIN: matrix_.post_scale(r.x, r.y); break;
            case MATRIX_ROTATE_ORIGIN: matrix_.post_rotate(r.x); break;
            case MATRIX_SCALE: {
                const auto q = needle_before_transform();
                matrix_.post_scale(r.x, r.y, q.first, q.second);
                break;
            }
            case MATRIX_ROTATE: {
                const auto q = needle_before_transform();
                matrix_.post_rotate(r.x, q.first, q.second);
                break;
            }
            case MATRIX_RESET: matrix_.reset(); break;
            // SET_CHANGE_SEQUENCE also lands here, since build_thread_change_sequence() has
            // already used it.
            default: break;
        }
        if (ended) break;
    }
    if (!ended) end_here();
}

// Maps the needle from output coordinates back through the current matrix, using a copy so that
// matrix_ stays unchanged. A matrix without an inverse is reported as invalid_argument, like a bad
// length limit in a record.
std::pair<double, double> Transcoder::needle_before_transform() const {
    EmbMatrix inverse = matrix_;
    try {
        inverse.inverse();
    } catch (const std::domain_error&) {
        throw std::invalid_argument(
            "The design scales or rotates about the needle after a transform that cannot be undone.");
    }
    return inverse.point_in_matrix_space(needle_x_, needle_y_);
}

// Bypasses add(), because high_flags_ occupies the same bits as the thread field: flags 0x400 over
// thread 2, stored as 3, would read back as thread 6.
void Transcoder::add_thread_change(Word command, std::optional<int> thread, std::optional<int> needle) {
    destination_->stitches.push_back({needle_x_, needle_y_, encode_thread_change(command, thread, needle)});
}

// The order matters. next_change_sequence() sets trimmed_, so the flag is cleared after it, and
// tie_on() locks around the needle, so the first stitch has to be placed before it.
void Transcoder::sewing_start(double x, double y) {
    if (order_index_ == -1) next_change_sequence();
    trimmed_ = false;
    jump_to_within_stitchrange(x, y);
    stitch_at(x, y);
    tie_on();
}

// The last step is left to the caller's stitch unless full_jump_ is set. With a limit of 121, a
// start 300 away gets jumps at 100 and 200 and then the stitch at 300; full_jump_ adds a jump at
// 300.
void Transcoder::jump_to_within_stitchrange(double x, double y) {
    interpolate_gap_stitches(x, y, max_jump_, JUMP);
    if (full_jump_ && (needle_x_ != x || needle_y_ != y)) jump_at(x, y);
}

// Writes the points between needle and target but not the target, which the caller adds. The axis
// needing more steps sets the count: a move of 300,50 with a limit of 121 gives max(3, 1) = 3
// steps, hence two records here.
void Transcoder::split_gap(double x1, double y1, double limit, Word command) {
    const double dx = x1 - needle_x_;
    const double dy = y1 - needle_y_;
    if (command == JUMP && sequin_mode_) toggle_sequins();
    const double n = std::max(std::ceil(std::abs(dx / limit)), std::ceil(std::abs(dy / limit)));
    if (!(n <= kMaxSteps)) {
        throw DesignTooLargeError("A move in the design is too long for the length limit to split.");
    }
    const double step_x = dx / n;
    const double step_y = dy / n;
    const auto count = static_cast<std::int64_t>(n);
    if (destination_->stitches.size() + static_cast<std::size_t>(count) > kMaxOutputRecords) {
        throw DesignTooLargeError("The design has too many long moves to split with this length limit.");
    }
    for (std::int64_t k = 1; k < count; ++k) {
        needle_x_ += step_x;
        needle_y_ += step_y;
        add(command, needle_x_, needle_y_);
    }
}

// The SEQUIN_MODE record is written at the needle position, so the toggle has to come before the
// move.
void Transcoder::jump_at(double x, double y) {
    if (sequin_mode_) toggle_sequins();
    add(JUMP, x, y);
    needle_x_ = x;
    needle_y_ = y;
}

void Transcoder::jump_to(double x, double y) {
    interpolate_gap_stitches(x, y, max_jump_, JUMP);
    jump_at(x, y);
}

void Transcoder::sew_to(double x, double y) {
    interpolate_gap_stitches(x, y, max_stitch_, STITCH);
    stitch_at(x, y);
}

// With CONTINGENCY_SEQUIN_REMOVE the needle stays put, so the next move is measured from the
// position before the sequin. Otherwise a long gap is bridged with stitches, even if the sequin
// itself becomes a jump.
void Transcoder::sequin_at(double x, double y) {
    if (sequin_contingency_ == CONTINGENCY_SEQUIN_REMOVE) return;
    interpolate_gap_stitches(x, y, max_stitch_, STITCH);
    if (sequin_contingency_ == CONTINGENCY_SEQUIN_UTILIZE) {
        add(SEQUIN_EJECT, x, y);
    } else if (sequin_contingency_ == CONTINGENCY_SEQUIN_JUMP) {
        add(JUMP, x, y);
    } else if (sequin_contingency_ == CONTINGENCY_SEQUIN_STITCH) {
        add(STITCH, x, y);
    }
    needle_x_ = x;
    needle_y_ = y;
}

// For a stitch 300 away with a limit of 121, the sew-to policy stitches at 100, 200 and 300, the
// jump-needle policy jumps at 100 and 200 and stitches at 300, and otherwise one full-length
// stitch is written.
void Transcoder::stitch_with_contingency(double x, double y) {
    if (long_stitch_contingency_ == CONTINGENCY_LONG_STITCH_SEW_TO) {
        sew_to(x, y);
    } else if (long_stitch_contingency_ == CONTINGENCY_LONG_STITCH_JUMP_NEEDLE) {
        needle_to(x, y);
    } else {
        stitch_at(x, y);
    }
}

void Transcoder::toggle_sequins() {
    if (sequin_contingency_ != CONTINGENCY_SEQUIN_UTILIZE) return;
    add_here(SEQUIN_MODE);
    sequin_mode_ = !sequin_mode_;
}

void Transcoder::trim_here() {
    if (sequin_mode_) toggle_sequins();
    add_here(TRIM);
    trimmed_ = true;
}

// Marks the thread as trimmed without writing a TRIM, so that the next stitch goes through
// sewing_start().
void Transcoder::stop_here() {
    add_here(STOP);
    trimmed_ = true;
}

void Transcoder::end_here() {
    add_here(END);
    trimmed_ = true;
}

// Moves to the next order and announces it in the way thread_change_command_ selects. In a gap the
// thread index is capped at 254, the highest that an 8-bit field holding index + 1 can store.
void Transcoder::next_change_sequence() {
    ++order_index_;
    const auto it = plan_index_.find(order_index_);
    ChangeEntry entry;
    if (it != plan_index_.end()) {
        entry = plan_[it->second];
    } else {
        // Orders named explicitly by the design can leave gaps; a gap takes the thread and needle
        // that its place in the sequence gives.
        entry.thread_index = static_cast<int>(std::min<std::int64_t>(order_index_, 254));
        entry.needle = static_cast<int>((order_index_ % needle_count_) + 1);
        entry.thread = source_->get_thread_or_filler(static_cast<std::size_t>(order_index_));
    }
    if (thread_change_command_ == COLOR_CHANGE) {
        destination_->threadlist.push_back(entry.thread);
        // The first block needs its thread listed but no change record, so three blocks give three
        // threads and two COLOR_CHANGE records.
        if (order_index_ != 0) add_thread_change(COLOR_CHANGE, entry.thread_index, entry.needle);
    } else if (thread_change_command_ == NEEDLE_SET) {
        add_thread_change(NEEDLE_SET, entry.thread_index, entry.needle);
    } else {
        destination_->threadlist.push_back(entry.thread);
        add_thread_change(STOP, entry.thread_index, entry.needle);
    }
    trimmed_ = true;
}

// Before the first thread change this writes nothing, though the planner has used the record for
// its entry. Later it moves to the next thread only if sewing follows, so a break at the end of a
// design adds no empty block.
void Transcoder::color_break() {
    if (order_index_ == -1) return;
    if (!trimmed_) {
        tie_off();
        if (explicit_trim_) trim_here();
    }
    if (lookahead_stitch()) {
        next_change_sequence();
        trimmed_ = true;
    }
}

void Transcoder::tie_off_and_trim_if_needed() {
    if (trimmed_) return;
    tie_off();
    trim_here();
}

// The lock is written before the change so that it is sewn with the old thread. Unlike
// color_break(), this advances even if no sewing follows.
void Transcoder::tie_off_trim_color_change() {
    if (!trimmed_) {
        tie_off();
        if (explicit_trim_) trim_here();
    }
    next_change_sequence();
    trimmed_ = true;
}

// The source record right after the current one gives the lock its direction. If that is not a
// sewing record, or there is none, no lock is written.
void Transcoder::tie_on() {
    if (tie_on_contingency_ != CONTINGENCY_TIE_ON_THREE_SMALL) return;
    const auto& records = source_->stitches;
    if (position_ + 1 >= records.size()) return;
    const Record& next = records[position_ + 1];
    if (!stitch_like(next.command)) return;
    const auto [ax, ay] = converted(next);
    lock_stitch(needle_x_, needle_y_, ax, ay, max_stitch_);
}

// Looks at the source record just before the current one; if that is not sewing, for example a
// jump, no lock is written.
void Transcoder::tie_off() {
    if (tie_off_contingency_ != CONTINGENCY_TIE_OFF_THREE_SMALL) return;
    if (position_ == 0) return;
    const Record& previous = source_->stitches[position_ - 1];
    if (!stitch_like(previous.command)) return;
    const auto [ax, ay] = converted(previous);
    lock_stitch(needle_x_, needle_y_, ax, ay, max_stitch_);
}

// Goes towards the anchor and back, ending where it began, which is why the needle position needs
// no update. From 0 with the anchor at 10 the stitches fall at 3.3, 6.6, 3.3 and 0. An anchor
// beyond the limit is first drawn in to that distance.
void Transcoder::lock_stitch(double x, double y, double ax, double ay, double limit) {
    if (distance(x, y, ax, ay) > limit) std::tie(ax, ay) = oriented(x, y, ax, ay, limit);
    for (const double f : {0.33, 0.66, 0.33, 0.0}) {
        destination_->stitches.push_back({towards(x, ax, f), towards(y, ay, f), STITCH});
    }
}

// A pattern member, defined beside the transcoder it runs so that the pattern model does not
// depend on the encoder built on top of it.
EmbPattern EmbPattern::get_normalized_pattern(const Settings& settings) const {
    // A new encoder for each call starts from the given settings, so policies changed by the
    // records of one design cannot carry over into another.
    EmbPattern normalized;
    Transcoder encoder(settings);
    encoder.transcode(*this, normalized);
    return normalized;
}

}  // namespace tormelay
