/*
 * Holds an embroidery design as a flat list of positioned command records plus a list of threads,
 * and offers ways to build, query, join and rewrite it. Records name no thread themselves: a
 * thread belongs to a stretch of records by position, so code that adds or removes a colour change
 * has to keep the thread list in step. The append builders share a remembered previous point, from
 * which relative offsets are measured. Command words may carry extra fields, so they are mostly
 * reduced with COMMAND_MASK before they are compared. The interpolate operations rewrite this
 * pattern in place, while the get_pattern ones return a new one.
 */
#include "tormelay/emb_pattern.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "tormelay/emb_functions.h"

namespace tormelay {

namespace {

// These three tests expect a word already reduced with COMMAND_MASK; a NEEDLE_SET that still
// carries its needle number would not match.
bool is_sewing(Word c) { return c == STITCH || c == SEW_TO || c == NEEDLE_AT; }
bool is_change(Word c) { return c == COLOR_CHANGE || c == COLOR_BREAK || c == NEEDLE_SET; }
// COLOR_BREAK is a change of thread but does not count as cutting it, so this set differs from
// is_change.
bool is_trimming(Word c) { return c == COLOR_CHANGE || c == NEEDLE_SET || c == TRIM; }

// The sewn blocks of a pattern: one begins at the first sewing record after a change of thread
// (or after the start), and each needs a thread.
struct ColorBlockCounter {
    std::size_t blocks = 0;
    // Starts true so that the first sewing record opens a block without a change before it.
    // Several changes in a row still open only one block, and a change with no sewing after it
    // opens none.
    bool starting = true;
    void add(Word c) {
        if (is_sewing(c)) {
            if (starting) ++blocks;
            starting = false;
        } else if (is_change(c)) {
            starting = true;
        }
    }
};

}  // namespace

void EmbPattern::clear() {
    stitches.clear();
    threadlist.clear();
    extras.clear();
    previous_x_ = 0;
    previous_y_ = 0;
}

// Threads are compared by value when both pointers are set; a null entry equals only another null.
// Lists of different length are unequal. The remembered previous point takes no part.
bool EmbPattern::operator==(const EmbPattern& other) const {
    if (stitches != other.stitches || !(extras == other.extras)) return false;
    return std::equal(threadlist.begin(), threadlist.end(), other.threadlist.begin(), other.threadlist.end(),
                      [](const ThreadPtr& a, const ThreadPtr& b) { return a && b ? *a == *b : a == b; });
}

std::string EmbPattern::str() const {
    // Two 20-digit counts, the longest a 64-bit size can give, make 63 characters, which with the
    // terminator just fill the buffer.
    char counts[64];
    std::snprintf(counts, sizeof counts, "(commands: %3zu, threads: %3zu)", stitches.size(), threadlist.size());
    const Value* name = extras.find("name");
    return name ? "EmbPattern " + value_text(*name) + " " + counts : std::string("EmbPattern ") + counts;
}

// --- builders ---------------------------------------------------------------------------------

void EmbPattern::relative_builder(Word cmd, double dx, double dy, Position position) {
    if (position) {
        insert_stitch_relative(*position, cmd, dx, dy);
    } else {
        add_stitch_relative(cmd, dx, dy);
    }
}

// Only the appending branch moves the previous point; insert leaves it as it was.
void EmbPattern::absolute_builder(Word cmd, double x, double y, Position position) {
    if (position) {
        insert(*position, cmd, x, y);
    } else {
        add_stitch_absolute(cmd, x, y);
    }
}

void EmbPattern::stitch(double dx, double dy, Position p) { relative_builder(STITCH, dx, dy, p); }
void EmbPattern::stitch_abs(double x, double y, Position p) { absolute_builder(STITCH, x, y, p); }
void EmbPattern::move(double dx, double dy, Position p) { relative_builder(JUMP, dx, dy, p); }
void EmbPattern::move_abs(double x, double y, Position p) { absolute_builder(JUMP, x, y, p); }
void EmbPattern::trim(double dx, double dy, Position p) { relative_builder(TRIM, dx, dy, p); }
void EmbPattern::stop(double dx, double dy, Position p) { relative_builder(STOP, dx, dy, p); }
void EmbPattern::color_change(double dx, double dy, Position p) { relative_builder(COLOR_CHANGE, dx, dy, p); }
void EmbPattern::needle_change(int needle, double dx, double dy, Position p) {
    // The needle number is packed into the command word itself, so later code must mask the word
    // to recognise NEEDLE_SET.
    relative_builder(encode_thread_change(NEEDLE_SET, std::nullopt, needle), dx, dy, p);
}
void EmbPattern::sequin_mode(double dx, double dy, Position p) { relative_builder(SEQUIN_MODE, dx, dy, p); }
void EmbPattern::sequin_eject(double dx, double dy, Position p) { relative_builder(SEQUIN_EJECT, dx, dy, p); }
void EmbPattern::end(double dx, double dy, Position p) { relative_builder(END, dx, dy, p); }

// Appends a record and makes it the origin of the next relative one. With the previous point at
// (10, 5), a relative offset of (3, -2) arrives here as (13, 3), and the next offset counts from
// there.
void EmbPattern::add_stitch_absolute(Word cmd, double x, double y) {
    stitches.push_back({x, y, cmd});
    previous_x_ = x;
    previous_y_ = y;
}

void EmbPattern::add_stitch_relative(Word cmd, double dx, double dy) {
    add_stitch_absolute(cmd, previous_x_ + dx, previous_y_ + dy);
}

// Leaves the previous point alone, because x and y may be parameters and not a place: add_pattern
// stores scale factors and an angle this way.
void EmbPattern::add_command(Word cmd, double x, double y) { stitches.push_back({x, y, cmd}); }

void EmbPattern::prepend_command(Word cmd, double x, double y) { stitches.insert(stitches.begin(), Record{x, y, cmd}); }

// A negative position counts from the end and whatever is out of range is clamped. With 5 records,
// -2 becomes 3, -9 becomes 0 and 12 becomes 5, which appends.
void EmbPattern::insert(std::int64_t position, Word cmd, double x, double y) {
    const auto n = static_cast<std::int64_t>(stitches.size());
    if (position < 0) position = std::max<std::int64_t>(0, position + n);
    position = std::min(position, n);
    stitches.insert(stitches.begin() + position, Record{x, y, cmd});
}

// Unlike insert, this ignores a position that is out of range: with 5 records, -9 becomes -4 and
// nothing happens. At position 0 there is no record in front, so the offsets are taken as
// coordinates.
void EmbPattern::insert_stitch_relative(std::int64_t position, Word cmd, double dx, double dy) {
    const auto n = static_cast<std::int64_t>(stitches.size());
    if (position < 0) position += n;
    if (position == 0) {
        stitches.insert(stitches.begin(), Record{dx, dy, cmd});
    } else if (position == n) {
        // Appending measures from the previous point, which can differ from the last record if
        // that one came from add_command.
        add_stitch_relative(cmd, dx, dy);
    } else if (position > 0 && position < n) {
        const Record& before = stitches[static_cast<std::size_t>(position - 1)];
        // The new record is complete before the insertion, which may move the storage that
        // `before` refers to.
        const Record r{before.x + dx, before.y + dy, cmd};
        stitches.insert(stitches.begin() + position, r);
    }
}

// --- threads ----------------------------------------------------------------------------------

void EmbPattern::add_thread(ThreadPtr thread) { threadlist.push_back(std::move(thread)); }
void EmbPattern::add_thread(const EmbThread& thread) { threadlist.push_back(std::make_shared<EmbThread>(thread)); }
void EmbPattern::add_thread(std::int64_t color) { threadlist.push_back(std::make_shared<EmbThread>(color)); }
void EmbPattern::add_thread(std::string_view color_text) {
    auto t = std::make_shared<EmbThread>();
    // The thread is filled in before it joins the list, so if set throws, the list is unchanged.
    t->set(Value(color_text));
    threadlist.push_back(std::move(t));
}
void EmbPattern::add_thread(const ValueMap& dictionary) {
    auto t = std::make_shared<EmbThread>();
    t->set(dictionary);
    threadlist.push_back(std::move(t));
}

// A filler is not stored in threadlist, so asking twice for the same missing index gives two
// different objects. Code that needs a lasting thread must keep the pointer or use
// fill_threads_to.
ThreadPtr EmbPattern::get_thread_or_filler(std::size_t index) const {
    if (index < threadlist.size()) return threadlist[index];
    return get_random_thread();
}

ThreadPtr EmbPattern::get_random_thread() {
    auto t = std::make_shared<EmbThread>(random_color());
    t->description = "Random";
    return t;
}

// Keeps the first of each group of equal threads in list order, so A A B A gives A B. The
// comparison dereferences the entries, so none may be null.
ThreadList EmbPattern::get_unique_threadlist() const {
    ThreadList out;
    for (const auto& t : threadlist) {
        const bool seen = std::any_of(out.begin(), out.end(), [&](const ThreadPtr& u) { return *u == *t; });
        if (!seen) out.push_back(t);
    }
    return out;
}

// Drops a thread only when it equals the one kept just before it, so A A B A gives A B A.
ThreadList EmbPattern::get_singleton_threadlist() const {
    ThreadList out;
    for (const auto& t : threadlist) {
        if (out.empty() || !(*out.back() == *t)) out.push_back(t);
    }
    return out;
}

// --- queries ----------------------------------------------------------------------------------

std::array<double, 4> EmbPattern::bounds() const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The order is min x, min y, max x, max y. Every record counts, whatever its command. An empty
    // pattern returns these infinities, with each minimum above its maximum.
    std::array<double, 4> b{inf, inf, -inf, -inf};
    for (const auto& r : stitches) {
        b[0] = std::min(b[0], r.x);
        b[1] = std::min(b[1], r.y);
        b[2] = std::max(b[2], r.x);
        b[3] = std::max(b[3], r.y);
    }
    return b;
}

std::size_t EmbPattern::count_stitch_commands(Word command_number) const {
    return static_cast<std::size_t>(std::count_if(stitches.begin(), stitches.end(), [&](const Record& r) {
        // Only the stored word is masked, so command_number must be a bare number without thread,
        // needle or order fields.
        return (r.command & COMMAND_MASK) == command_number;
    }));
}

std::vector<Record> EmbPattern::get_match_commands(Word command_number) const {
    std::vector<Record> out;
    for (const auto& r : stitches) {
        if ((r.command & COMMAND_MASK) == command_number) out.push_back(r);
    }
    return out;
}

// --- block iterators --------------------------------------------------------------------------

std::vector<RecordBlock> EmbPattern::get_as_stitchblock() const {
    // Each block is a run of plain STITCH records; any other command ends the run and is left out.
    // STITCH STITCH TRIM STITCH COLOR_CHANGE STITCH gives records 0-1 and 3 with the first thread
    // and record 5 with the second. The spans point into stitches, so a change to that list can
    // invalidate them.
    std::vector<RecordBlock> out;
    ThreadPtr thread = get_thread_or_filler(0);
    std::size_t next_index = 1;
    std::size_t start = 0;
    const std::size_t n = stitches.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Word c = stitches[i].command & COMMAND_MASK;
        if (c == STITCH) continue;
        // When two non-stitch records are adjacent, i equals start and no empty block is made.
        if (i > start) out.push_back({std::span<const Record>(stitches.data() + start, i - start), thread});
        start = i + 1;
        // Only COLOR_CHANGE moves on to the next thread here; COLOR_BREAK and NEEDLE_SET merely
        // end the run.
        if (c == COLOR_CHANGE) thread = get_thread_or_filler(next_index++);
    }
    if (n > start) out.push_back({std::span<const Record>(stitches.data() + start, n - start), thread});
    return out;
}

std::vector<std::span<const Record>> EmbPattern::get_as_command_blocks() const {
    std::vector<std::span<const Record>> out;
    const std::size_t n = stitches.size();
    if (n == 0) {
        // An empty pattern yields one empty span, so the result has at least one element.
        out.emplace_back();
        return out;
    }
    std::size_t start = 0;
    for (std::size_t i = 1; i <= n; ++i) {
        // The test for i == n comes first: it closes the last run and keeps stitches[n] from being
        // read.
        if (i == n || (stitches[i].command & COMMAND_MASK) != (stitches[start].command & COMMAND_MASK)) {
            out.emplace_back(stitches.data() + start, i - start);
            start = i;
        }
    }
    return out;
}

// Where the border falls depends on the command: COLOR_BREAK belongs to no block, COLOR_CHANGE is
// the last record of its block, and NEEDLE_SET is the first of the next. STITCH COLOR_CHANGE
// STITCH NEEDLE_SET STITCH gives records 0-1, 2 and 3-4 with threads 0, 1 and 2. Each block pushed
// uses up one thread.
std::vector<RecordBlock> EmbPattern::get_as_colorblocks() const {
    std::vector<RecordBlock> out;
    std::size_t t = 0;
    std::size_t s = 0;
    const std::size_t n = stitches.size();
    auto block = [&](std::size_t from, std::size_t to) {
        return std::span<const Record>(stitches.data() + from, to - from);
    };
    for (std::size_t p = 0; p < n; ++p) {
        const Word c = stitches[p].command & COMMAND_MASK;
        if (c == COLOR_BREAK) {
            if (s != p) out.push_back({block(s, p), get_thread_or_filler(t++)});
            s = p + 1;
        } else if (c == COLOR_CHANGE) {
            out.push_back({block(s, p + 1), get_thread_or_filler(t++)});
            // A COLOR_CHANGE makes a block even when it stands alone, so it takes a thread in that
            // case too.
            s = p + 1;
        } else if (c == NEEDLE_SET && s != p) {
            out.push_back({block(s, p), get_thread_or_filler(t++)});
            s = p;
        }
    }
    if (s < n) out.push_back({block(s, n), get_thread_or_filler(t)});
    return out;
}

std::vector<DecodedRecord> EmbPattern::get_as_stitches() const {
    std::vector<DecodedRecord> out;
    out.reserve(stitches.size());
    for (std::size_t i = 0; i < stitches.size(); ++i) {
        const auto d = decode_embroidery_command(stitches[i].command);
        out.push_back({i, stitches[i].x, stitches[i].y, d.command, d.thread, d.needle, d.order});
    }
    return out;
}

// --- composition ------------------------------------------------------------------------------

void EmbPattern::add_block(const std::vector<std::pair<double, double>>& points, ThreadPtr thread) {
    // The thread is added even when there are no points; only the stitches and the closing
    // COLOR_BREAK are skipped then.
    if (thread) add_thread(std::move(thread));
    if (points.empty()) return;
    for (const auto& [x, y] : points) add_stitch_absolute(STITCH, x, y);
    add_command(COLOR_BREAK);
}

void EmbPattern::add_block(const std::vector<Record>& points, ThreadPtr thread) {
    if (thread) add_thread(std::move(thread));
    if (points.empty()) return;
    // Each record keeps its own command word, where the overload for bare points makes every one a
    // STITCH.
    for (const auto& r : points) add_stitch_absolute(r.command, r.x, r.y);
    add_command(COLOR_BREAK);
}

void EmbPattern::add_block(const std::vector<double>& coordinates, ThreadPtr thread) {
    if (thread) add_thread(std::move(thread));
    if (coordinates.empty()) return;
    // Coordinates are read as x, y pairs and an odd one at the end is dropped: five numbers give
    // two stitches.
    for (std::size_t i = 0; i + 1 < coordinates.size(); i += 2) {
        add_stitch_absolute(STITCH, coordinates[i], coordinates[i + 1]);
    }
    add_command(COLOR_BREAK);
}

void EmbPattern::add_stitchblock(std::span<const Record> records, const ThreadPtr& thread) {
    // Threads are compared by pointer, not by colour, so two equal but separate thread objects
    // still cause a COLOR_BREAK. The same object continuing gives a SEQUENCE_BREAK and no new list
    // entry.
    if (threadlist.empty() || threadlist.back() != thread) {
        add_thread(thread);
        add_stitch_relative(COLOR_BREAK);
    } else {
        add_stitch_relative(SEQUENCE_BREAK);
    }
    for (const auto& r : records) add_stitch_absolute(r.command, r.x, r.y);
}

void EmbPattern::add_pattern(const EmbPattern& pattern, std::optional<double> dx, std::optional<double> dy,
                             std::optional<double> sx, std::optional<double> sy, std::optional<double> rotate) {
    // A closing END must go, or the added records would lie behind the end of the design.
    if (!stitches.empty() && stitches.back().command == END) stitches.pop_back();
    // Shift, scale and rotation are stored as commands in front of the added records, with their
    // values in x and y. No coordinate is changed here.
    if (dx || dy) add_command(MATRIX_TRANSLATE, dx.value_or(0), dy.value_or(0));
    if (sx || sy) {
        // If only one factor is given it serves both axes.
        const double x = sx ? *sx : *sy;
        const double y = sy ? *sy : *sx;
        add_command(MATRIX_SCALE, x, y);
    }
    if (rotate) add_command(MATRIX_ROTATE, *rotate, 0);
    // This pattern's sewn blocks get their threads before the lists are joined; otherwise the
    // added threads would fall to blocks sewn earlier.
    fix_color_count();
    if (!pattern.threadlist.empty()) {
        // With no thread of its own (nothing sewn yet) this pattern simply takes the added
        // pattern's threads, and no colour change is needed before them.
        if (threadlist.empty()) {
            threadlist.insert(threadlist.end(), pattern.threadlist.begin(), pattern.threadlist.end());
        } else if (*threadlist.back() == *pattern.threadlist.front()) {
            // Sewing goes on in the same thread, so the added pattern's first entry is skipped and
            // no change is made.
            threadlist.insert(threadlist.end(), pattern.threadlist.begin() + 1, pattern.threadlist.end());
        } else {
            threadlist.insert(threadlist.end(), pattern.threadlist.begin(), pattern.threadlist.end());
            color_change();
        }
    }
    const std::size_t first = stitches.size();
    stitches.insert(stitches.end(), pattern.stitches.begin(), pattern.stitches.end());
    // Changes ahead of the first added sewing record are blanked, since the join above has already
    // settled which thread it uses. Blanking rather than erasing keeps the record count.
    for (std::size_t i = first; i < stitches.size(); ++i) {
        const Word c = stitches[i].command & COMMAND_MASK;
        if (is_sewing(c)) break;
        if (is_change(c)) stitches[i].command = NO_COMMAND;
    }
    for (const auto& [key, value] : pattern.extras) extras.set(key, value);
}

EmbPattern EmbPattern::operator+(const EmbPattern& other) const {
    EmbPattern copy(*this);
    copy.add_pattern(other);
    return copy;
}

EmbPattern& EmbPattern::operator+=(const EmbPattern& other) {
    if (&other == this) {
        // add_pattern inserts the other pattern's records and threads into this one's lists, and a
        // vector may not insert a range of its own elements, so adding a pattern to itself goes
        // through a copy.
        const EmbPattern copy(other);
        add_pattern(copy);
    } else {
        add_pattern(other);
    }
    return *this;
}

EmbPattern& EmbPattern::operator+=(const ThreadPtr& thread) {
    add_thread(thread);
    const bool sewn = std::any_of(stitches.begin(), stitches.end(),
                                  [](const Record& r) { return is_sewing(r.command & COMMAND_MASK); });
    // A change is needed only if something is already sewn; otherwise the new thread simply waits
    // for the first block.
    if (sewn) color_change();
    return *this;
}

EmbPattern& EmbPattern::operator+=(std::string_view color_text) {
    auto t = std::make_shared<EmbThread>();
    t->set(Value(color_text));
    return *this += t;
}

EmbPattern& EmbPattern::operator+=(const std::vector<std::pair<double, double>>& points) {
    // Unlike add_block, no COLOR_BREAK follows, so later points continue the same block.
    for (const auto& [x, y] : points) add_stitch_absolute(STITCH, x, y);
    return *this;
}

EmbPattern& EmbPattern::operator+=(const std::pair<std::string, Value>& entry) {
    metadata(entry.first, entry.second);
    return *this;
}

EmbPattern& EmbPattern::operator+=(Word command) {
    add_command(command);
    return *this;
}

// --- whole-pattern operations -----------------------------------------------------------------

void EmbPattern::fix_color_count() {
    // Threads are only ever added: three sewn blocks with one thread gain two random ones, while
    // surplus threads stay.
    ColorBlockCounter counter;
    for (const auto& r : stitches) counter.add(r.command & COMMAND_MASK);
    fill_threads_to(counter.blocks);
}

void EmbPattern::fill_threads_to(std::size_t count) {
    while (threadlist.size() < count) threadlist.push_back(get_thread_or_filler(threadlist.size()));
}

// Gathers in one pass what bounds() and fix_color_count() work out separately, so a change to
// either rule must be made here too.
EmbPattern::Survey EmbPattern::survey() const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Survey s{{inf, inf, -inf, -inf}};
    auto& b = s.bounds;
    ColorBlockCounter counter;
    for (const auto& r : stitches) {
        b[0] = std::min(b[0], r.x);
        b[1] = std::min(b[1], r.y);
        b[2] = std::max(b[2], r.x);
        b[3] = std::max(b[3], r.y);
        const Word c = r.command & COMMAND_MASK;
        counter.add(c);
        s.has_stop |= c == STOP;
    }
    s.color_blocks = counter.blocks;
    return s;
}

// Where two successive sewn blocks use equal threads, the second thread is removed and the change
// before it becomes a STOP. The decision waits for the first sewing record after a change, so a
// change with nothing sewn after it uses no thread. t is the index of the thread for the block
// about to start.
void EmbPattern::interpolate_duplicate_color_as_stop() {
    std::size_t t = 0;
    bool new_color = true;
    std::optional<std::size_t> last_change;
    for (std::size_t i = 0; i < stitches.size(); ++i) {
        const Word c = stitches[i].command & COMMAND_MASK;
        if (is_change(c)) {
            new_color = true;
            last_change = i;
        } else if (is_sewing(c) && new_color) {
            new_color = false;
            if (last_change && t > 0) {
                if (t >= threadlist.size()) return;
                if (*threadlist[t - 1] == *threadlist[t]) {
                    threadlist.erase(threadlist.begin() + static_cast<std::ptrdiff_t>(t));
                    stitches[*last_change].command = STOP;
                    // t stays put because the erase has moved the next thread into its place. With
                    // A A B, the second block leaves A B and t at 1, so the third block compares A
                    // with B.
                    continue;
                }
            }
            ++t;
        }
    }
}

// Turns each STOP into the given change and repeats the current thread for it. With threads A B, a
// STOP in the first block gives A A B, and the following colour change still reaches B. Both
// entries share one thread object. The walk ends at the first STOP that has no thread in the list.
void EmbPattern::interpolate_stop_as_duplicate_color(Word thread_change_command) {
    std::size_t t = 0;
    for (auto& r : stitches) {
        const Word c = r.command & COMMAND_MASK;
        if (is_change(c)) {
            ++t;
        } else if (c == STOP) {
            if (t >= threadlist.size()) return;
            threadlist.insert(threadlist.begin() + static_cast<std::ptrdiff_t>(t), threadlist[t]);
            r.command = thread_change_command;
            ++t;
        }
    }
}

void EmbPattern::interpolate_trims(std::optional<int> jumps_to_require_trim,
                                   std::optional<double> distance_to_require_trim, bool clipping) {
    // The list changes during the walk (a trim inserted, a clipped run removed), so the walk
    // rebuilds it in one pass: kept records go to `out`, and a run's first index refers to `out`.
    std::vector<Record> out;
    out.reserve(stitches.size());
    double px = 0;
    double py = 0;
    // Nothing has been sewn yet, so there is no thread to cut and jumps at the start get no trim.
    bool trimmed = true;
    bool run_open = false;
    std::size_t run_start = 0;
    int count = 0;
    double sum_x = 0;
    double sum_y = 0;
    for (const Record& r : stitches) {
        const double dx = r.x - px;
        const double dy = r.y - py;
        px = r.x;
        py = r.y;
        const Word c = r.command & COMMAND_MASK;
        if (c == STITCH || c == SEQUIN_EJECT) {
            trimmed = false;
            run_open = false;
        } else if (is_trimming(c)) {
            trimmed = true;
            run_open = false;
        }
        if (c != JUMP) {
            out.push_back(r);
            continue;
        }
        if (!run_open) {
            run_open = true;
            run_start = out.size();
            count = 0;
            sum_x = 0;
            sum_y = 0;
        }
        // The run's sums are net offsets, not path length, and each axis is tested on its own.
        // With a limit of 3 jumps after a stitch at (10, 0), the third jump puts a TRIM at (10, 0)
        // ahead of the whole run.
        ++count;
        sum_x += dx;
        sum_y += dy;
        out.push_back(r);
        if (!trimmed && ((jumps_to_require_trim && count == *jumps_to_require_trim) ||
                         (distance_to_require_trim && (std::abs(sum_x) > *distance_to_require_trim ||
                                                       std::abs(sum_y) > *distance_to_require_trim)))) {
            const Record before = run_start > 0 ? out[run_start - 1] : Record{0, 0, STITCH};
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(run_start), Record{before.x, before.y, TRIM});
            // The run now begins after the new TRIM, so clipping below cannot erase it.
            ++run_start;
            trimmed = true;
        }
        // Jumps that lead back to where the run began have no net effect: offsets of 5 and -5 on
        // one axis sum to 0 and both records go.
        if (clipping && sum_x == 0 && sum_y == 0) {
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(run_start), out.end());
        }
    }
    stitches = std::move(out);
}

void EmbPattern::interpolate_frame_eject() {
    std::vector<Record> out;
    out.reserve(stitches.size());
    // The modes are 0 for no sequence, 1 after a jump, 2 after a stop that followed a jump, and 3
    // after a further jump. STITCH JUMP STOP JUMP STITCH thus becomes STITCH FRAME_EJECT STITCH,
    // with the eject at the position of the stop.
    int mode = 0;
    double stop_x = 0;
    double stop_y = 0;
    std::size_t sequence_start = 0;  // index into `out`
    for (const Record& r : stitches) {
        const Word c = r.command & COMMAND_MASK;
        if (is_sewing(c) || is_change(c)) {
            // Between sewn parts the jump back is required; a sequence that only reached mode 1 or
            // 2 is kept as it is.
            if (mode == 3) {
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(sequence_start), out.end());
                out.push_back({stop_x, stop_y, FRAME_EJECT});
            }
            mode = 0;
        } else if (c == JUMP) {
            if (mode == 2) {
                mode = 3;
            } else if (mode == 0) {
                mode = 1;
                // This is the index the first jump is about to get, so erasing from here removes
                // that jump as well.
                sequence_start = out.size();
            }
        } else if (c == STOP) {
            if (mode == 1) {
                mode = 2;
                stop_x = r.x;
                stop_y = r.y;
            }
        }
        out.push_back(r);
    }
    // At the end of the list nothing needs to be sewn afterwards, so a jump and a stop suffice
    // without a jump back.
    if (mode == 2 || mode == 3) {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(sequence_start), out.end());
        out.push_back({stop_x, stop_y, FRAME_EJECT});
    }
    stitches = std::move(out);
}

void EmbPattern::translate(double dx, double dy) {
    for (auto& r : stitches) {
        r.x += dx;
        r.y += dy;
    }
}

void EmbPattern::transform(const EmbMatrix& matrix) {
    // apply changes only x and y, so the command words survive unchanged.
    for (auto& r : stitches) matrix.apply(r);
}

void EmbPattern::move_center_to_origin() {
    // The bounds of an empty pattern are infinities of opposite sign, whose sum is not a number,
    // so there is no centre to compute.
    if (stitches.empty()) return;
    const auto b = bounds();
    const double cx = whole_coordinate((b[0] + b[2]) / 2.0);
    const double cy = whole_coordinate((b[1] + b[3]) / 2.0);
    translate(-cx, -cy);
}

// Copies the pattern and reduces each run of jumps after sewing to its last jump, with a trim in
// front if the run is long enough. With a limit of 3, STITCH, four JUMPs, STITCH become STITCH,
// TRIM, JUMP, STITCH. Jumps that follow a trim are copied one by one.
EmbPattern EmbPattern::get_pattern_interpolate_trim(int jumps_to_require_trim) const {
    EmbPattern out;
    bool trimmed = true;
    const std::size_t n = stitches.size();
    std::size_t i = 0;
    while (i < n) {
        const Record& r = stitches[i];
        const Word c = r.command & COMMAND_MASK;
        if (c == STITCH || c == SEQUIN_EJECT) {
            trimmed = false;
        } else if (is_trimming(c)) {
            trimmed = true;
        }
        if (trimmed || r.command != JUMP) {
            out.add_stitch_absolute(r.command, r.x, r.y);
            ++i;
            continue;
        }
        // Record i is itself a JUMP, so j ends at least one past it; stitches[j - 1] is valid and
        // the outer loop moves forward.
        std::size_t j = i;
        while (j < n && stitches[j].command == JUMP) ++j;
        if (static_cast<std::int64_t>(j - i) >= jumps_to_require_trim) out.trim();
        const Record& last = stitches[j - 1];
        out.add_stitch_absolute(last.command, last.x, last.y);
        i = j;
    }
    // The list is copied but its pointers are not followed: both patterns share the same thread
    // objects.
    out.threadlist = threadlist;
    out.extras = extras;
    return out;
}

EmbPattern EmbPattern::get_pattern_merge_jumps() const {
    EmbPattern out;
    bool in_jumps = false;
    for (const auto& r : stitches) {
        if ((r.command & COMMAND_MASK) == JUMP) {
            // One STITCH_BREAK stands for a whole run of jumps, whose positions are dropped. The
            // stitches around it keep their absolute coordinates.
            if (!in_jumps) out.add_command(STITCH_BREAK);
            in_jumps = true;
            continue;
        }
        in_jumps = false;
        out.add_stitch_absolute(r.command, r.x, r.y);
    }
    out.threadlist = threadlist;
    out.extras = extras;
    return out;
}

// Rebuilds the pattern from its stitch blocks, so only STITCH records and the breaks made by
// add_stitchblock remain. STITCH TRIM STITCH COLOR_CHANGE STITCH becomes COLOR_BREAK STITCH
// SEQUENCE_BREAK STITCH COLOR_BREAK STITCH when the two threads are separate objects. The first
// block gets a COLOR_BREAK because the new thread list is still empty.
EmbPattern EmbPattern::get_stable_pattern() const {
    EmbPattern out;
    for (const auto& block : get_as_stitchblock()) out.add_stitchblock(block.stitches, block.thread);
    for (const auto& [key, value] : extras) out.extras.set(key, value);
    return out;
}

// Returns the text after the last dot of the final path part, without the dot and with its case
// kept: "a.b/c.tar.dst" gives "dst". Cutting at the last slash first keeps a dot in a folder name
// from counting. "name" and "name." give an empty string.
std::string get_extension_by_filename(std::string_view filename) {
    const std::size_t slash = filename.find_last_of('/');
    std::string_view base = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == base.size()) return {};
    // A name made only of leading dots before the last one (".profile") has no extension.
    if (base.find_first_not_of('.') >= dot) return {};
    return std::string(base.substr(dot + 1));
}

}  // namespace tormelay
