/*
 * Writes a pattern as G-code text, either for a machine, with templates, axis flips and a laser
 * mode, or in a plain fixed form. Both writers divide the pattern's 0.1 mm units by 10 to get
 * millimetres. They collect the whole text in an Output and pass it to the stream in one write at
 * the end, so a bad setting or a missing thread throws before a byte has been written.
 */
#include "tormelay/formats/gcode_writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"
#include "tormelay/emb_functions.h"

namespace tormelay {

namespace {

// The machine writer ends its lines the way the controllers' own files do.
constexpr std::string_view kCrLf = "\r\n";

// Export options arrive as the command line gave them: numbers as doubles, flags as booleans.
double number_setting(const Settings& settings, std::string_view key, double fallback) {
    const Value* v = settings.find(key);
    // An absent or null setting takes the fallback, but one that is present and cannot be read as
    // a number is an error, not a silent default.
    if (v == nullptr || v->is_null()) return fallback;
    if (const auto n = v->number()) return *n;
    if (v->is_string()) {
        if (const auto n = toolkit::parse_number(v->as_string(), {.blanks = true, .words = true})) return *n;
    }
    throw std::invalid_argument("The G-code setting " + std::string(key) + " must be a number.");
}

bool flag_setting(const Settings& settings, std::string_view key, bool fallback) {
    const Value* v = settings.find(key);
    if (v == nullptr || v->is_null()) return fallback;
    if (v->is_string()) {
        // Text is trimmed and lower-cased first, so " False " switches a flag off. Other text is
        // left to the value's own truth test.
        const std::string text = toolkit::lower(toolkit::trim(v->as_string()));
        if (text == "false") return false;
        if (text == "true") return true;
    }
    return v->truthy();
}

// A template option. The command line turns a template that looks like a number into one, so a
// number is given back as the text it was typed as.
std::string text_setting(const Settings& settings, std::string_view key) {
    const Value* v = settings.find(key);
    if (v == nullptr || v->is_null()) return {};
    if (v->is_string()) return v->as_string();
    if (v->is_bool()) return v->as_bool() ? "True" : "False";
    if (v->is_int()) return std::to_string(v->as_int());
    if (v->is_double()) {
        const double d = v->as_double();
        // Whole numbers lose their decimal point, so 5.0 becomes "5", while 0.5 goes to the
        // shortest form. The finite and size checks come before the cast, which is undefined for a
        // double that long long cannot hold.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
            return std::to_string(static_cast<long long>(d));
        }
        return toolkit::shortest_text(d);
    }
    return {};
}

// "%d" of a setting: truncated toward zero.
std::string whole_text(double value) {
    // The limit lies just under 2^63, about 9.223e18, so the cast below stays defined. A value of
    // 1200.9 gives "1200".
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) {
        throw std::invalid_argument("A G-code setting is out of range: " + toolkit::shortest_text(value));
    }
    return std::to_string(static_cast<long long>(value));
}

std::string fixed(double value, int digits) {
    std::string out;
    toolkit::append_fixed_text(out, value, digits);
    return out;
}

class Output {
public:
    explicit Output(std::string_view line_end) : line_end_(line_end) {}

    void line(std::string_view text = {}) {
        out_ += text;
        out_ += line_end_;
    }
    // A filled-in template: each piece between typed "\n" pairs is a line of its own.
    void template_lines(std::string text, const std::map<std::string_view, std::string>& values) {
        // Placeholders are filled before the text is split. The separator is a typed backslash and
        // n, two characters, hence the step of 2 below. With %X as 1.500, "G0 X%X\nM3" gives the
        // lines "G0 X1.500" and "M3". An empty piece still gives an empty line.
        for (const auto& [placeholder, value] : values)
            text = toolkit::replace_all(std::move(text), placeholder, value);
        std::size_t start = 0;
        for (;;) {
            const std::size_t at = text.find("\\n", start);
            line(toolkit::trim(
                std::string_view(text).substr(start, at == std::string::npos ? std::string::npos : at - start)));
            if (at == std::string::npos) break;
            start = at + 2;
        }
    }
    std::string& text() { return out_; }

private:
    std::string out_;
    // A view, not a copy: the text passed in must outlive the Output. Both callers pass constants.
    std::string_view line_end_;
};

// Dereferences the thread without a check, so callers get it from thread_at, which refuses null.
std::map<std::string_view, std::string> rgb(const ThreadPtr& thread) {
    return {{"%R", fixed(thread->red(), 0)}, {"%G", fixed(thread->green(), 0)}, {"%B", fixed(thread->blue(), 0)}};
}

bool is_none(const std::string& text) { return text == "None" || text == "none"; }

void write_extents(Output& out, const EmbPattern& pattern, std::string_view separator) {
    // The bounds are used as left, top, right and bottom. They are in the pattern's own axes; the
    // flips of write_machine apply to the moves and not to these figures.
    const auto b = pattern.bounds();
    const auto entry = [&](const char* name, double value) {
        out.line("(" + std::string(name) + std::string(separator) + fixed(value / 10.0, 3) + ")");
    };
    entry("EXTENTS_LEFT", b[0]);
    entry("EXTENTS_TOP", b[1]);
    entry("EXTENTS_RIGHT", b[2]);
    entry("EXTENTS_BOTTOM", b[3]);
    entry("EXTENTS_WIDTH", b[2] - b[0]);
    entry("EXTENTS_HEIGHT", b[3] - b[1]);
}

// Reads all options in one go before any output is built, so a bad number is reported at the
// start. For the speeds and the feed rate a default of -1 means not set, since 0 can be a given
// value.
struct MachineSettings {
    bool flip_x, flip_y, alternate_z;
    double stitch_z_travel;
    std::string custom_stitch, custom_jump, custom_color_change, custom_stop, custom_start, custom_end;
    bool laser_mode, dynamic_laser_power;
    double laser_warm_up_time, spindle_speed, max_spindle_speed, min_spindle_speed, feed_rate;

    explicit MachineSettings(const Settings& s)
        : flip_x(flag_setting(s, "flip_x", true)),
          flip_y(flag_setting(s, "flip_y", true)),
          alternate_z(flag_setting(s, "alternate_z", true)),
          stitch_z_travel(number_setting(s, "stitch_z_travel", 5)),
          custom_stitch(text_setting(s, "custom_stitch")),
          custom_jump(text_setting(s, "custom_jump")),
          custom_color_change(text_setting(s, "custom_color_change")),
          custom_stop(text_setting(s, "custom_stop")),
          custom_start(text_setting(s, "custom_start")),
          custom_end(text_setting(s, "custom_end")),
          laser_mode(flag_setting(s, "laser_mode", false)),
          dynamic_laser_power(flag_setting(s, "dynamic_laser_power", true)),
          laser_warm_up_time(number_setting(s, "laser_warm_up_time", 0)),
          spindle_speed(number_setting(s, "spindle_speed", -1)),
          max_spindle_speed(number_setting(s, "max_spindle_speed", -1)),
          min_spindle_speed(number_setting(s, "min_spindle_speed", -1)),
          feed_rate(number_setting(s, "feed_rate", -1)) {}
};

// Returns a reference into the thread list, valid while that list is unchanged. The message counts
// from one: index 1 is reported as thread 2.
const ThreadPtr& thread_at(const EmbPattern& pattern, std::size_t index, const char* what) {
    if (index >= pattern.threadlist.size() || !pattern.threadlist[index]) {
        throw std::invalid_argument(std::string("The G-code ") + what + " needs thread " + std::to_string(index + 1) +
                                    ", and the design has " + std::to_string(pattern.threadlist.size()) + " threads.");
    }
    return pattern.threadlist[index];
}

void init(Output& out, const MachineSettings& s) {
    // The modes come first because the coordinates that follow rely on them: absolute positions,
    // in millimetres.
    out.line("G90 (use absolute coordinates)");
    out.line("G21 (coordinates will be specified in millimeters)");
    if (s.max_spindle_speed >= 0) {
        out.line("$30=" + whole_text(s.max_spindle_speed) + " (S value used for maximum spindle speed or laser power)");
    }
    if (s.min_spindle_speed >= 0) {
        out.line("$31=" + whole_text(s.min_spindle_speed) + " (S value used for minimum spindle speed or laser power)");
    }
    if (s.laser_mode) {
        out.line("$32=1 (enable grbl laser mode)");
        out.line(s.dynamic_laser_power ? "M4 (use dynamic laser power)" : "M3 (use constant laser power)");
    }
    out.line("G0 X0.0 Y0.0");
    if (s.spindle_speed > 0 && s.feed_rate > 0) {
        // Speed and feed stay in force in G-code once given, so the G1 lines of the stitches need
        // not repeat them. The line moves nothing, as the one before it already went to the
        // origin.
        out.line("G1 X0 Y0 S" + whole_text(s.spindle_speed) + " F" + whole_text(s.feed_rate));
    }
    out.line();
}

void write_machine(EmbPattern& pattern, ByteWriter& stream, const Settings& settings) {
    const MachineSettings s(settings);
    Output out(kCrLf);
    out.text().reserve(pattern.size() * 40 + 512);

    out.line("(STITCH_COUNT:" + std::to_string(pattern.size()) + ")");
    write_extents(out, pattern, ":");
    out.line();

    // Laser mode overrides a start template. Where the template is used, the design needs a first
    // thread even if the text holds no colour placeholder.
    if (s.custom_start.empty() || s.laser_mode) {
        init(out, s);
    } else {
        out.template_lines(s.custom_start, rgb(thread_at(pattern, 0, "start template")));
        out.line();
    }

    const bool use_z = s.alternate_z || s.stitch_z_travel > 0.0001;
    // Without both a speed and a feed rate, stitches are written as G0 moves throughout.
    const bool feeds = s.spindle_speed >= 0 && s.feed_rate >= 0;
    double z = 0;
    bool next_alternate = false;  // the alternating source yields 0 first
    bool stitching = false;
    std::size_t thread_index = 0;
    for (const Record& r : pattern.stitches) {
        const Word command = r.command & COMMAND_MASK;
        const double x = (s.flip_x ? -r.x : r.x) / 10.0;
        const double y = (s.flip_y ? -r.y : r.y) / 10.0;
        if (command == STITCH) {
            // Alternation wins over travel, and it is on by default, so the travel setting counts
            // only when alternate_z is off. Alternating heights run 0, 1, 0, 1; a travel of 5
            // gives 5, 10, 15, because z is raised before it is written.
            if (s.alternate_z) {
                z = next_alternate ? 1 : 0;
                next_alternate = !next_alternate;
            } else if (s.stitch_z_travel > 0.0001) {
                z += s.stitch_z_travel;
            }
            // A template replaces the whole built-in output of a stitch, Z line included. The
            // height has already been advanced, so %Z still changes from stitch to stitch.
            if (!s.custom_stitch.empty() && !s.laser_mode) {
                out.template_lines(s.custom_stitch, {{"%X", fixed(x, 3)}, {"%Y", fixed(y, 3)}, {"%Z", fixed(z, 1)}});
                continue;
            }
            std::string& line = out.text();
            // The first stitch of a run is reached with G0, the later ones with G1 if feeds is
            // set. Stitches A and B, a trim, then C and D give G0 A, G1 B, G0 C, G1 D.
            line += stitching && feeds ? "G1 X" : "G0 X";
            toolkit::append_fixed_text(line, x, 3);
            line += " Y";
            toolkit::append_fixed_text(line, y, 3);
            line += kCrLf;
            if (use_z) {
                line += "G0 Z";
                toolkit::append_fixed_text(line, z, 1);
                line += kCrLf;
            }
            // Comes after the travel to the first stitch and before the first G1, once for each
            // run; stitching is still false at this point.
            if (!stitching && s.laser_mode && s.laser_warm_up_time > 0) {
                out.line("G1 G4 P" + fixed(s.laser_warm_up_time, 2) + " (wait for laser to warm up)");
            }
            stitching = true;
        } else if (command == JUMP && !s.laser_mode) {
            // With no template a jump writes nothing, and outside laser mode it does not break the
            // run: the next stitch may still be a G1.
            if (!s.custom_jump.empty()) out.template_lines(s.custom_jump, {{"%X", fixed(x, 3)}, {"%Y", fixed(y, 3)}});
        } else if (command == COLOR_CHANGE && !s.laser_mode) {
            // Raised before the lookup, because the start template stands for thread 0; the first
            // change therefore uses thread 1. It also counts when no template is set.
            ++thread_index;
            if (s.custom_color_change.empty()) {
                out.line("M00");
            } else if (!is_none(s.custom_color_change)) {
                out.template_lines(s.custom_color_change, rgb(thread_at(pattern, thread_index, "colour change")));
            }
        } else if (command == STOP && !s.laser_mode) {
            if (s.custom_stop.empty()) {
                out.line("G0 X" + fixed(x, 3) + " Y" + fixed(y, 3));
                out.line("M00");
            } else if (!is_none(s.custom_stop)) {
                // Coordinates take their shortest form here, so 1.5 is filled in as "1.5", where
                // the stitch and jump templates get "1.500".
                out.template_lines(s.custom_stop,
                                   {{"%X", toolkit::shortest_text(x)}, {"%Y", toolkit::shortest_text(y)}});
            }
        } else {
            // A trim, the end, a speed change, or in laser mode any break: the next stitch travels.
            stitching = false;
        }
    }

    out.line();
    // Unlike the other templates, the end template is used in laser mode as well. It gets no
    // values, so a placeholder in it stays as typed.
    if (s.custom_end.empty()) {
        out.line("G0 X0.0 Y0.0");
        out.line("M30");
    } else {
        out.template_lines(std::string(toolkit::trim(s.custom_end)), {});
    }
    stream.write(out.text());
}

void write_plain(EmbPattern& pattern, ByteWriter& stream, const Settings& settings) {
    const double z_travel = number_setting(settings, "stitch_z_travel", 10.0);
    Output out("\n");
    out.text().reserve(pattern.size() * 40 + 512);

    out.line("(STITCH_COUNT: " + std::to_string(pattern.size()) + ")");
    out.line("(THREAD_COUNT: " + std::to_string(pattern.count_color_changes()) + ")");
    write_extents(out, pattern, ": ");
    std::vector<std::pair<Word, std::size_t>> counts;  // in order of first occurrence
    for (const Record& r : pattern.stitches) {
        const Word c = r.command & COMMAND_MASK;
        // A linear search keeps the first-seen order, which a sorted map would lose; the list
        // holds one entry per distinct command and stays short.
        auto it = std::find_if(counts.begin(), counts.end(), [c](const auto& e) { return e.first == c; });
        if (it == counts.end()) {
            counts.emplace_back(c, 1);
        } else {
            ++it->second;
        }
    }
    for (const auto& [c, n] : counts) {
        const char* name = command_name(c);
        const std::string label = name ? std::string("COMMAND_") + name : "COMMAND_UNKNOWN_" + std::to_string(c);
        out.line("(" + label + ": " + std::to_string(n) + ")");
    }
    for (const auto& [key, value] : pattern.extras) {
        // Extras that are not text are left out.
        if (value.is_string()) out.line("(" + key + ": " + value.as_string() + ")");
    }
    for (std::size_t i = 0; i < pattern.threadlist.size(); ++i) {
        const ThreadPtr& t = pattern.threadlist[i];
        // An empty slot is skipped but keeps its number, so the threads after it still show their
        // list index. The colour is written as the second word, which is where the G-code reader
        // looks for it.
        if (!t) continue;
        out.line("(Thread" + std::to_string(i) + ": " + t->hex_color() + " " +
                 std::string(text_or_none(t->description)) + " " + std::string(text_or_none(t->brand)) + " " +
                 std::string(text_or_none(t->catalog_number)) + ")");
    }

    double z = 0;
    std::string& text = out.text();
    for (const Record& r : pattern.stitches) {
        const Word c = r.command & COMMAND_MASK;
        if (c == STITCH) {
            text += "G00 X";
            toolkit::append_fixed_text(text, r.x / 10.0, 3);
            text += " Y";
            toolkit::append_fixed_text(text, r.y / 10.0, 3);
            text += "\nG00 Z";
            // The height is written before it is raised, so with the default travel of 10 the
            // stitches get 0, 10, 20.
            toolkit::append_fixed_text(text, z, 1);
            text += '\n';
            z += z_travel;
        } else if (c == JUMP || c == TRIM) {
            // Nothing is lost by leaving these out: the next stitch gives its full position, not a
            // step from the last one.
            continue;
        } else if (c == COLOR_CHANGE || c == STOP) {
            out.line("M00");
        } else if (c == END) {
            out.line("M30");
        } else {
            // Leaves the record loop, so the records after such a command are not written either,
            // whereas a jump or trim is merely passed over.
            break;
        }
    }
    stream.write(text);
}

}  // namespace

// Positions are decimal text with no fixed step width, so neither jumps nor stitches need a length
// limit.
const WriterModule KorvanellGcodeWriter{
    .name = "KorvanellGcodeWriter",
    .write = &write_machine,
    .MAX_JUMP_DISTANCE = kNoDistanceLimit,
    .MAX_STITCH_DISTANCE = kNoDistanceLimit,
    .SEQUIN_CONTINGENCY = CONTINGENCY_SEQUIN_STITCH,
};

// write_plain flips no axis itself; the sign reversal is stated here, in SCALE, and the G-code
// reader likewise negates both axes.
const WriterModule GcodeWriter{
    .name = "GcodeWriter",
    .write = &write_plain,
    .SEQUIN_CONTINGENCY = CONTINGENCY_SEQUIN_STITCH,
    .SCALE = Value{-1.0, -1.0},
};

}  // namespace tormelay
