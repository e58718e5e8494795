#include "tormelay/formats/jef_reader.h"

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "tormelay/formats/emb_thread_jef.h"
#include "tormelay/formats/janome_common.h"
#include "tormelay/formats/machine_common.h"

namespace tormelay {

namespace {

// The records from the current position. Colour-change records look at the thread list from
// `first_slot` + 1 on (the slot before it belongs to the first block). Stop entries are taken out
// once the walk is done, in one pass, so a file full of stops costs no more than its length.
void decode(ReadCursor& stream, EmbPattern& pattern, const Settings& settings, std::size_t first_slot) {
    std::vector<bool> taken_out;
    std::size_t slot = first_slot + 1;  // index into the thread list as the file sees it
    janome::read_records(stream, pattern, [&](std::uint8_t control, double x, double y) {
        if (control == janome::CONTROL_JUMP) {
            if (x == 0 && y == 0) {
                pattern.trim();
            } else {
                pattern.move(x, y);
            }
            return true;
        }
        if (control != janome::CONTROL_CHANGE) return false;
        // A slot past the palette (more changes than entries) is a plain colour change, whose
        // block gets a filler thread later.
        if (slot < pattern.threadlist.size() && !pattern.threadlist[slot]) {
            pattern.stop();
            if (taken_out.empty()) taken_out.resize(pattern.threadlist.size(), false);
            taken_out[slot] = true;
        } else {
            pattern.color_change();
        }
        // Taking a slot out moves the next one to its place: either way the walk goes on at
        // the next entry of the list as stored.
        ++slot;
        return true;
    });
    pattern.end();

    if (!taken_out.empty()) {
        ThreadList kept;
        kept.reserve(pattern.threadlist.size());
        for (std::size_t i = 0; i < pattern.threadlist.size(); ++i) {
            if (!taken_out[i]) kept.push_back(std::move(pattern.threadlist[i]));
        }
        pattern.threadlist = std::move(kept);
    }

    const Value* trims_value = settings.find("trims");
    const bool trims = trims_value != nullptr && trims_value->truthy();
    std::optional<int> trim_at;
    if (const Value* v = settings.find("trim_at"); v != nullptr && !v->is_null()) {
        trim_at = machine::bounded_count(settings, "trim_at", 3, 1, 255);
    }
    if (trims && !trim_at) trim_at = 3;
    std::optional<double> trim_distance = 30.0;  // 3 mm when the setting is not given
    if (const Value* v = settings.find("trim_distance")) {
        trim_distance.reset();
        if (auto n = v->number(); n && !std::isnan(*n)) trim_distance = *n * 10.0;
    }
    bool clipping = true;
    if (const Value* v = settings.find("clipping")) clipping = v->truthy();
    pattern.interpolate_trims(trim_at, trim_distance, clipping);
}

void read_jef_file(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    const std::size_t start = stream.tell();
    const std::uint32_t stitch_offset = need(read_int_32le(stream), "JEF stitch offset");
    stream.skip(20);
    const std::uint32_t count = need(read_int_32le(stream), "JEF colour count");
    stream.skip(88);

    // The palette as stored: entries that are not there end it early. Every entry of one chart
    // index shares one thread, so a crafted count costs at most a pointer per four bytes read.
    const std::size_t first_slot = pattern.threadlist.size();
    const ThreadList chart = EmbThreadJef::get_thread_set();
    std::array<ThreadPtr, kJefChartSize> copies;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto entry = read_int_32le(stream);
        if (!entry) break;
        if (*entry == 0) {
            pattern.add_thread(ThreadPtr());  // a stop entry: an empty slot
            continue;
        }
        const std::size_t index = *entry % kJefChartSize;
        if (!copies[index]) {
            copies[index] = chart[index] ? std::make_shared<EmbThread>(*chart[index]) : std::make_shared<EmbThread>();
        }
        pattern.add_thread(copies[index]);
    }

    stream.seek(start + stitch_offset);
    decode(stream, pattern, settings, first_slot);
}

}  // namespace

void read_jef_stitches(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) {
    decode(stream, pattern, settings, 0);
}

const ReaderModule JefReader{
    .name = "JefReader",
    .read = &read_jef_file,
};

}  // namespace tormelay
