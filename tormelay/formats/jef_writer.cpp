#include "tormelay/formats/jef_writer.h"

#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "toolkit/number_text.h"
#include "tormelay/formats/emb_thread_jef.h"
#include "tormelay/formats/janome_common.h"
#include "tormelay/formats/machine_common.h"

namespace tormelay {

namespace jef_writer {

int get_jef_hoop_size(std::int64_t width, std::int64_t height) {
    if (width < 500 && height < 500) return HOOP_50X50;
    if (width < 1260 && height < 1100) return HOOP_126X110;
    if (width < 1400 && height < 2000) return HOOP_140X200;
    if (width < 2000 && height < 2000) return HOOP_200X200;
    return HOOP_110X110;
}

void write_hoop_edge_distance(ByteWriter& stream, std::int64_t x_hoop_edge, std::int64_t y_hoop_edge) {
    if (x_hoop_edge < 0 || y_hoop_edge < 0) {
        for (int i = 0; i < 4; ++i) write_int_32le(stream, -1);
        return;
    }
    const std::int64_t x = machine::clamp_field(x_hoop_edge, 0, std::numeric_limits<std::int32_t>::max());
    const std::int64_t y = machine::clamp_field(y_hoop_edge, 0, std::numeric_limits<std::int32_t>::max());
    write_int_32le(stream, x);
    write_int_32le(stream, y);
    write_int_32le(stream, x);
    write_int_32le(stream, y);
}

}  // namespace jef_writer

namespace {

constexpr std::size_t kDateSize = 14;
constexpr std::int64_t kStopEntry = 0;

// The header's date: the `date` setting as given, else the local time now. The field holds 14
// bytes; a longer text is cut at a character boundary and a shorter one padded with zero bytes,
// so the field never runs into the next one.
std::string date_field(const Settings& settings) {
    std::string text;
    const Value* v = settings.find("date");
    if (v != nullptr && v->is_string()) {
        text = v->as_string();
    } else if (v != nullptr && v->is_int()) {
        text = std::to_string(v->as_int());
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        char buf[32];
        if (localtime_r(&now, &local) != nullptr && std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &local) > 0) {
            text = buf;
        }
    }
    std::string out(machine::utf8_prefix(text, kDateSize));
    out.resize(kDateSize, '\0');
    return out;
}

// The palette: one chart index per thread taken (at the first record and at each colour change),
// and per stop either the stop entry or, at every second stop after a thread, that thread's index
// again. Two different threads in a row never share an index.
std::vector<std::int64_t> build_palette(const EmbPattern& pattern) {
    ThreadList chart = EmbThreadJef::get_thread_set();
    static const EmbThread kBlack;  // an empty slot of the thread list sews black
    std::vector<std::int64_t> palette;
    std::size_t next_thread = 0;
    bool have_last = false;
    std::int64_t last_index = 0;
    ThreadPtr last_thread;
    bool stopped = false;
    bool first = true;
    for (const Record& r : pattern.stitches) {
        const Word command = r.command & COMMAND_MASK;
        if (first || command == COLOR_CHANGE) {
            // Beyond the list (more changes than threads) a filler thread stands in.
            ThreadPtr thread = pattern.get_thread_or_filler(next_thread++);
            const EmbThread& t = thread ? *thread : kBlack;
            std::int64_t index = find_nearest_color_index(t.color(), chart).value_or(0);
            if (have_last && index == last_index && (last_thread ? *last_thread : kBlack) != t) {
                const auto aside_at = static_cast<std::size_t>(index);
                ThreadPtr aside = std::move(chart[aside_at]);
                index = find_nearest_color_index(t.color(), chart).value_or(index);
                chart[aside_at] = std::move(aside);
            }
            palette.push_back(index);
            have_last = true;
            last_index = index;
            last_thread = std::move(thread);
            stopped = false;
        }
        if (command == STOP) {
            stopped = !stopped;
            palette.push_back(stopped ? kStopEntry : last_index);
        }
        first = false;
    }
    return palette;
}

std::int64_t point_count(const EmbPattern& pattern, bool trims, int trim_at) {
    std::int64_t count = 1;
    for (const Record& r : pattern.stitches) {
        switch (r.command & COMMAND_MASK) {
            case STITCH: count += 1; break;
            case JUMP:
            case COLOR_CHANGE:
            case STOP: count += 2; break;
            case TRIM:
                if (trims) count += 2 * static_cast<std::int64_t>(trim_at);
                break;
            case END: return count;
            default: break;
        }
    }
    return count;
}

// A rounded extent (or half of one) as the header's 32-bit field holds it.
std::int64_t extent_field(double v) {
    return machine::clamp_field(machine::whole(toolkit::round_half_even(v)), 0,
                                std::numeric_limits<std::int32_t>::max());
}

void write_jef_file(EmbPattern& pattern, ByteWriter& stream, const Settings& settings) {
    const Value* trims_value = settings.find("trims");
    const bool trims = trims_value != nullptr && trims_value->truthy();
    const int trim_at = machine::bounded_count(settings, "trim_at", 3, 1, 255);
    const std::string date = date_field(settings);

    pattern.fix_color_count();
    const std::vector<std::int64_t> palette = build_palette(pattern);
    const auto count = static_cast<std::int64_t>(palette.size());

    const auto b = machine::finite_bounds(pattern);
    const std::int64_t width = extent_field(b[2] - b[0]);
    const std::int64_t height = extent_field(b[3] - b[1]);
    const std::int64_t half_width = extent_field(static_cast<double>(width) / 2.0);
    const std::int64_t half_height = extent_field(static_cast<double>(height) / 2.0);

    stream.reserve(stream.tell() + 116 + 8 * palette.size() + pattern.stitches.size() * 2 + 2);
    write_int_32le(stream, machine::clamp_field(116 + 8 * count, 0, 0xFFFFFFFF));
    write_int_32le(stream, 20);
    stream.write(date);
    write_int_8(stream, 0);
    write_int_8(stream, 0);
    write_int_32le(stream, count);
    write_int_32le(stream, machine::clamp_field(point_count(pattern, trims, trim_at), 0, 0xFFFFFFFF));
    write_int_32le(stream, jef_writer::get_jef_hoop_size(width, height));
    write_int_32le(stream, half_width);
    write_int_32le(stream, half_height);
    write_int_32le(stream, half_width);
    write_int_32le(stream, half_height);
    jef_writer::write_hoop_edge_distance(stream, 550 - half_width, 550 - half_height);
    jef_writer::write_hoop_edge_distance(stream, 250 - half_width, 250 - half_height);
    jef_writer::write_hoop_edge_distance(stream, 700 - half_width, 1000 - half_height);
    jef_writer::write_hoop_edge_distance(stream, 700 - half_width, 1000 - half_height);

    ByteSink out(stream);
    for (const std::int64_t index : palette) {
        out.put(static_cast<std::uint8_t>(index), 0, 0);
        out.put(0);
    }
    for (std::size_t i = 0; i < palette.size(); ++i) {
        out.put(13, 0, 0);
        out.put(0);
    }

    machine::StepWalker walker;
    for (const Record& r : pattern.stitches) {
        const auto [dx, dy] = walker.next(r);
        const Word command = r.command & COMMAND_MASK;
        if (command == END) break;
        switch (command) {
            case STITCH: out.put(janome::step_byte(dx, 'x'), janome::step_byte(-dy, 'y')); break;
            case COLOR_CHANGE:
            case STOP:
                out.put(janome::ESCAPE, janome::CONTROL_CHANGE);
                out.put(janome::step_byte(dx, 'x'), janome::step_byte(-dy, 'y'));
                break;
            case TRIM:
                if (trims) {
                    for (int i = 0; i < trim_at; ++i) {
                        out.put(janome::ESCAPE, janome::CONTROL_JUMP);
                        out.put(0x00, 0x00);
                    }
                }
                break;
            case JUMP:
                out.put(janome::ESCAPE, janome::CONTROL_JUMP);
                out.put(janome::step_byte(dx, 'x'), janome::step_byte(-dy, 'y'));
                break;
            default: break;
        }
    }
    out.put(janome::ESCAPE, janome::CONTROL_END);
    out.flush();
}

}  // namespace

const WriterModule JefWriter{
    .name = "JefWriter",
    .write = &write_jef_file,
    .MAX_JUMP_DISTANCE = 127,
    .MAX_STITCH_DISTANCE = 127,
    .FULL_JUMP = true,
    .ROUND = true,
    .SEQUIN_CONTINGENCY = CONTINGENCY_SEQUIN_JUMP,
};

}  // namespace tormelay
