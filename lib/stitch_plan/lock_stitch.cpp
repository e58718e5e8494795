/*
 * Computes the small stitches that fasten the thread at one end of a run. LockStitch forwards to
 * its definition, whose class reads the path text and hands the result to relative_lock(),
 * absolute_lock() or svg_lock(); CustomLock chooses among these by what the text contains. RunView
 * turns the run around for a tie-off, so the three routines can treat index 0 as the stitch being
 * locked. The definitions in LOCK_DEFAULTS() are shared and constant, while the scale belongs to
 * each LockStitch.
 */
#include "lib/stitch_plan/lock_stitch.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "host/document.h"
#include "host/errors.h"
#include "host/path.h"
#include "lib/debug/debug.h"
#include "lib/i18n.h"
#include "lib/svg/units.h"
#include "toolkit/parse.h"

namespace korvanell {

namespace {

// The run as a lock shape sees it: for a tie-off the stitches are read from the end, so
// index 0 is the run's last stitch. Nothing is copied.
class RunView {
public:
    RunView(std::span<const Stitch> run, LockPosition position) : run_(run), reversed_(position == LockPosition::End) {}
    std::size_t size() const { return run_.size(); }
    // In a run of four stitches read for a tie-off, index 0 is run_[3] and index 3 is run_[0].
    const Stitch& operator[](std::size_t i) const { return reversed_ ? run_[run_.size() - 1 - i] : run_[i]; }

private:
    // Only a view: the caller's stitches have to outlive it.
    std::span<const Stitch> run_;
    bool reversed_;
};

// Takes over the position alone. The tag is what makes ColorBlock::filter_duplicate_stitches()
// keep these stitches however close together they lie.
Stitch lock_stitch_at(const Point& p) {
    Stitch s(p);
    s.tags.add_id(lock_stitch_tag_id());
    return s;
}

// The numbers of a path text split at single blanks; pieces that are no number are skipped.
std::vector<double> path_numbers(std::string_view text) {
    std::vector<double> out;
    std::size_t start = 0;
    // Doubled blanks produce empty pieces, and a blank at the very end produces one more. Without
    // a further blank, `start` moves past the end and the loop stops.
    while (start <= text.size()) {
        std::size_t blank = text.find(' ', start);
        if (blank == std::string_view::npos) blank = text.size();
        if (auto v = toolkit::parse_number(text.substr(start, blank - start), toolkit::kLenientSyntax))
            out.push_back(*v);
        start = blank + 1;
    }
    return out;
}

// The same few lock paths are read at both ends of every run of a design: each text is read
// once per thread. The table stays small (the built-in locks and a design's custom ones).
const std::vector<double>& known_path_numbers(std::string_view text) {
    // A returned reference stays good when other texts are added, since the map does not move its
    // elements, but not once the table is cleared. Use it before the next call on the same thread.
    thread_local std::unordered_map<std::string, std::vector<double>, host::TransparentStringHash, std::equal_to<>>
        known;
    if (auto it = known.find(text); it != known.end()) return it->second;
    // Clearing comes before the insertion, so the entry about to be returned survives.
    if (known.size() >= 64) known.clear();
    return known.emplace(std::string(text), path_numbers(text)).first->second;
}

// Lays the factors along one straight line from the locked stitch: 0 is that stitch, 1 the far end
// of the measured length. The run must not be empty, because run[0] is read and run.size() - 1
// would wrap around.
std::vector<Stitch> relative_lock(const std::vector<double>& path_factors, const RunView& run, LockPosition position) {
    std::span<const double> factors(path_factors);
    // A tie-off leaves out the first factor. For the half stitch that is 0, the spot where the
    // run's last stitch already lies, so "0 0.5 1 0.5 0" gives five stitches at the start and four
    // at the end.
    if (position == LockPosition::End && factors.size() > 1) factors = factors.subspan(1);

    const Point first = run[0];
    // Used when none of the next 15 stitches is more than 0.5 mm away: a lock of half a pixel
    // along the x axis, which also serves a run of one stitch.
    Point direction(1.0, 0.0);
    double length = 0.5;
    const std::size_t last = std::min<std::size_t>(15, run.size() - 1);
    for (std::size_t i = 1; i <= last; ++i) {
        const double d = first.distance(run[i]);
        if (d > 0.5 * PIXELS_PER_MM) {
            direction = (static_cast<const Point&>(run[i]) - first).unit();
            // A stitch 4 mm away gives a length of 1.5 mm, so factor 0.5 lies 0.75 mm out; one 1
            // mm away is used in full.
            length = std::min(d, 1.5 * PIXELS_PER_MM);
            break;
        }
    }
    std::vector<Stitch> out;
    out.reserve(factors.size());
    for (double f : factors) out.push_back(lock_stitch_at(first + direction * (f * length)));
    return out;
}

// Turns the moves into distances along the run, measured from the locked stitch, and then looks up
// a point for each distance.
std::vector<Stitch> absolute_lock(const std::vector<double>& moves, const RunView& run, LockPosition position,
                                  double scale) {
    const std::size_t m = moves.size();
    std::vector<double> positions(m);
    // Running sums keep long custom paths linear.
    double sum = 0.0;
    // At the start the sums run backwards, so that the last move ends on the first stitch: "1 1 -1
    // -1" gives 0, 1, 2, 1 times the scale. At the end the moves lead away from the last stitch
    // and give 1, 2, 1, 0.
    if (position == LockPosition::Start) {
        for (std::size_t k = m; k-- > 0;) {
            sum += moves[k];
            positions[k] = -sum * scale;
        }
    } else {
        for (std::size_t k = 0; k < m; ++k) {
            sum += moves[k];
            positions[k] = sum * scale;
        }
    }
    if (positions.empty()) return {};
    const double largest = *std::max_element(positions.begin(), positions.end());

    // The reference line runs from the first stitch up to the first stitch that is at least
    // `largest` away from the one before it. Points beyond the length `largest` are never
    // asked for, so the walk also stops once the line is that long.
    std::vector<Point> line{run[0]};
    double total = 0.0;
    for (std::size_t i = 1; i < run.size(); ++i) {
        const double d = run[i - 1].distance(run[i]);
        line.push_back(run[i]);
        total += d;
        if (d >= largest || total >= largest) break;
    }
    // The point at distance `p` along the line. With segments of 2 and 3, p = 4 uses up the first
    // and lies two thirds along the second. Beyond the line's end the last point is returned.
    const auto along = [&line](double p) {
        for (std::size_t i = 1; i < line.size(); ++i) {
            const double d = line[i - 1].distance(line[i]);
            if (p <= d) {
                // Two stitches on one spot: p is 0 as well, and p / d would be 0 / 0.
                if (d == 0.0) return line[i - 1];
                return line[i - 1] + (line[i] - line[i - 1]) * (p / d);
            }
            p -= d;
        }
        return line.back();
    };

    const Point first = run[0];
    // Negative distances extend the first segment backwards, out of the run. A run of one stitch
    // has no direction, so they all fall on that stitch.
    const Point forward = run.size() > 1 ? (static_cast<const Point&>(run[1]) - first).unit() : Point(0, 0);
    std::vector<Stitch> out;
    out.reserve(m);
    for (double p : positions) out.push_back(lock_stitch_at(p < 0 ? first + forward * p : along(p)));
    return out;
}

// `factor` takes the path's units to pixels. An error raised while reading the path passes on to
// the caller; CustomLock relies on that.
std::vector<Point> svg_end_points(std::string_view path, double factor) {
    std::vector<Point> out;
    for (const auto& v : host::Path(path).end_points()) out.emplace_back(v.x * factor, v.y * factor);
    return out;
}

// The last two points a and b only fix the placement: a is moved onto the locked stitch and the
// drawing is turned until a to b points towards the next stitch. The points before a become the
// lock, so n points give n - 2 stitches.
std::vector<Stitch> svg_lock(std::vector<Point> points, const RunView& run, LockPosition position) {
    if (points.size() < 2 || run.size() < 2) return {};
    const Point a = points[points.size() - 2];
    const Point b = points[points.size() - 1];
    const Point first = run[0];
    const double turn = (static_cast<const Point&>(run[1]) - first).angle() - (b - a).angle();
    std::vector<Stitch> out;
    out.reserve(points.size() - 2);
    for (std::size_t i = 0; i + 2 < points.size(); ++i) {
        out.push_back(lock_stitch_at((points[i] - a).rotate(turn) + first));
    }
    // The drawing leads up to a, which suits a tie-in. A tie-off begins at a and has to be sewn
    // the other way round.
    if (position == LockPosition::End) std::reverse(out.begin(), out.end());
    return out;
}

// One letter is enough to make the text SVG data, and so is a plus sign: "1e2" is not a number
// path. Text made only of blanks passes; CustomLock deals with a path that yields no numbers.
bool is_number_path(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok = (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
                        c == '\v' || c == '.' || c == ',' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Out to the full length and back in halves. The built-in half stitch and the fallbacks of
// CustomLock share it.
constexpr std::string_view HALF_STITCH_PATH = "0 0.5 1 0.5 0";

}  // namespace

// The comparison is exact, so "Start" is refused.
LockPosition lock_position(std::string_view text) {
    if (text == "start") return LockPosition::Start;
    if (text == "end") return LockPosition::End;
    throw std::invalid_argument("lock stitch position must be \"start\" or \"end\", not \"" + std::string(text) + "\"");
}

std::string_view to_string(LockPosition position) { return position == LockPosition::Start ? "start" : "end"; }

std::vector<Stitch> LockStitchDefinition::stitches(std::span<const Stitch>, LockPosition,
                                                   const LockStitchScale&) const {
    // class_name() is virtual, so the message names the derived class that lacks its own
    // stitches().
    throw std::logic_error(std::string(class_name()) + " must implement stitches()");
}

std::string LockStitchDefinition::to_string() const {
    const auto text = [](const std::optional<std::string>& t) { return t ? *t : std::string("None"); };
    return "LockStitchDefinition(" + id + ", " + name + ", " + text(path) + ", " + text(preview_image) + ")";
}

std::vector<Stitch> RelativeLock::stitches(std::span<const Stitch> run, LockPosition position,
                                           const LockStitchScale&) const {
    // relative_lock() reads run[0]. The scale has no effect on this kind of lock.
    if (run.empty()) return {};
    return relative_lock(known_path_numbers(path ? *path : std::string_view()), RunView(run, position), position);
}

std::vector<Stitch> AbsoluteLock::stitches(std::span<const Stitch> run, LockPosition position,
                                           const LockStitchScale& scale) const {
    // An absolute scale of 0, the default, puts all the lock's stitches on the locked stitch.
    if (run.empty()) return {};
    return absolute_lock(known_path_numbers(path ? *path : std::string_view()), RunView(run, position), position,
                         scale.absolute);
}

std::vector<Stitch> SVGLock::stitches(std::span<const Stitch> run, LockPosition position,
                                      const LockStitchScale& scale) const {
    if (run.empty() || !path) return {};
    // At 100 percent one unit of the path is one millimetre.
    return svg_lock(svg_end_points(*path, PIXELS_PER_MM * scale.percent), RunView(run, position), position);
}

std::vector<Stitch> CustomLock::stitches(std::span<const Stitch> run, LockPosition position,
                                         const LockStitchScale& scale) const {
    if (run.empty()) return {};
    const RunView view(run, position);
    const std::string text = path.value_or("");
    // Serves the debug line only. It keeps this value in each of the fallbacks below.
    std::string kind = "half_stitch";
    std::vector<Stitch> out;
    if (text.empty()) {
        out = relative_lock(known_path_numbers(HALF_STITCH_PATH), view, position);
    } else if (!is_number_path(text)) {
        std::vector<Point> points;
        try {
            points = svg_end_points(text, PIXELS_PER_MM * scale.percent);
        } catch (const host::ValueError&) {
            // A path that cannot be read is handled like one with too few points. Exceptions of
            // other types still reach the caller.
            points.clear();
        }
        // Two points are just the placing segment and would give no stitches, hence the half
        // stitch.
        if (points.size() < 3) {
            out = relative_lock(known_path_numbers(HALF_STITCH_PATH), view, position);
        } else {
            kind = "svg";
            out = svg_lock(std::move(points), view, position);
        }
    } else {
        const auto numbers = path_numbers(text);
        if (numbers.empty()) {
            out = relative_lock(known_path_numbers(HALF_STITCH_PATH), view, position);
        } else {
            kind = "absolute";
            out = absolute_lock(numbers, view, position, scale.absolute);
        }
    }
    // The check comes first so that the text is put together only when it is wanted.
    if (debug().enabled()) debug().log("CustomLock path=" + text + " path_type=" + kind);
    return out;
}

const LockDefaults& LOCK_DEFAULTS() {
    // Built once, on the first call. Both lists point to the same definition objects, and
    // get_lock_stitch_definition_by_id() falls back on the first entry, so neither list may be
    // empty.
    static const LockDefaults table = [] {
        const auto half =
            std::make_shared<RelativeLock>("half_stitch", _("Half Stitch"), std::string(HALF_STITCH_PATH));
        const auto arrow =
            std::make_shared<SVGLock>("arrow", _("Arrow"),
                                      "M 0.5,0.3 0.3,1.31 -0.11,0.68 H 0.9 L 0.5,1.31 0.4,0.31 V 0.31 1.3");
        const auto back_forth = std::make_shared<AbsoluteLock>("back_forth", _("Back and forth"), "1 1 -1 -1");
        const auto bowtie =
            std::make_shared<SVGLock>("bowtie", _("Bowtie"), "M 0,0 -0.39,0.97 0.3,0.03 0.14,1.02 0,0 V 0.15");
        const auto cross =
            std::make_shared<SVGLock>("cross", _("Cross"), "M 0,0 -0.7,-0.7 0.7,0.7 0,0 -0.7,0.7 0.7,-0.7 0,0 -0,-0.7");
        const auto star = std::make_shared<SVGLock>(
            "star", _("Star"), "M 0.67,-0.2 C 0.27,-0.06 -0.22,0.11 -0.67,0.27 L 0.57,0.33 -0.5,-0.27 0,0.67 V 0 -0.5");
        const auto simple = std::make_shared<SVGLock>("simple", _("Simple"), "M -0.03,0 0.09,0.81 0,1.49 V 0 0.48");
        const auto triangle =
            std::make_shared<SVGLock>("triangle", _("Triangle"), "M -0.26,0.33 H 0.55 L 0,0.84 V 0 L 0.34,0.82");
        const auto zigzag =
            std::make_shared<SVGLock>("zigzag", _("Zig-zag"), "M -0.25,0.2 0.17,0.77 -0.22,1.45 0.21,2.05 -0.03,3 0,0");
        // Has no path, so choosing "custom" without one sews a half stitch.
        const auto custom = std::make_shared<CustomLock>("custom", _("Custom"));
        LockDefaults t;
        t.start = {half, arrow, back_forth, bowtie, cross, star, simple, triangle, zigzag, custom};
        t.end = {half, arrow, back_forth, cross, bowtie, star, simple, triangle, zigzag, custom};
        return t;
    }();
    return table;
}

// The id is tried first, then the default id, then the head of the list, so the result is never
// null. An unknown id with the usual default gives the half stitch.
LockDefinitionPtr get_lock_stitch_definition_by_id(LockPosition position, std::string_view id,
                                                   std::string_view default_id) {
    const auto& list = LOCK_DEFAULTS()[position];
    for (const auto& d : list) {
        if (d->id == id) return d;
    }
    for (const auto& d : list) {
        if (d->id == default_id) return d;
    }
    return list.front();
}

// `position` only selects the list to search and is not stored; stitches() is told the position
// again.
LockStitch::LockStitch(LockPosition position, std::string_view id, double percentage_scale, double absolute_scale_px)
    : lock_stitch_definition(get_lock_stitch_definition_by_id(position, id)),
      scale(percentage_scale, absolute_scale_px) {}

void LockStitch::set_path(std::string path) {
    // Makes a new definition instead of changing the current one, which other LockStitch objects
    // may share through the table. The scale stays.
    lock_stitch_definition = std::make_shared<CustomLock>("custom", _("Custom"), std::move(path));
}

std::vector<Stitch> LockStitch::stitches(std::span<const Stitch> run, LockPosition position) const {
    return lock_stitch_definition->stitches(run, position, scale);
}

}  // namespace korvanell
