/*
 * Keeps one ordered JSON mapping in memory: the constructor copies the defaults and lays the
 * stored file over them, and later reads and changes of the mapping happen under mutex_. Only set
 * reaches the disk, through write_file, which dumps the whole mapping, so defaults are stored
 * along with changed values. An erased key therefore leaves the file at the next successful write,
 * and an erased default comes back at the next load.
 */
#include "lib/utils/settings.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "host/json.h"
#include "lib/utils/paths.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace korvanell {

// Built once, on the first call. ordered_json keeps insertion order, so the order of these
// assignments is the order in which keys() lists the names.
const json& default_settings() {
    static const json defaults = [] {
        json d = json::object();
        d["default_min_stitch_len_mm"] = 0.1;
        d["default_collapse_len_mm"] = 3;
        d["default_min_satin_stroke_width_mm"] = 1;
        d["cache_size"] = 100;
        d["pop_out_simulator"] = false;
        d["simulator_adaptive_speed"] = true;
        d["simulator_speed"] = 16;
        d["simulator_line_width"] = 0.1;
        d["simulator_npp_size"] = 0.5;
        d["simulator_crosshair_radius"] = 10;
        d["simulator_crosshair_thickness"] = 1;
        d["simulator_crosshair_colour"] = "#808080";
        d["npp_button_status"] = false;
        d["jump_button_status"] = false;
        d["trim_button_status"] = false;
        d["stop_button_status"] = false;
        d["color_change_button_status"] = false;
        d["toggle_page_button_status"] = true;
        d["display_crosshair"] = true;
        d["last_applied_palette"] = "";
        d["stitch_layer_editor_sash_position"] = -200;
        d["last_font"] = "Korvanell Small Font";
        d["lettering_align_text"] = 0;
        d["lettering_trim_option"] = 0;
        d["lettering_use_command_symbols"] = false;
        d["font_sampling_max_line_width"] = 180;
        d["font_sampling_scale_spinner"] = 100;
        d["square"] = true;
        d["cross_assist_box_x"] = 3;
        d["cross_assist_box_y"] = 3;
        d["cross_assist_set_params"] = true;
        d["cross_assist_cross_method"] = "simple_cross";
        d["cross_assist_pixelize"] = false;
        d["cross_assist_remove_overlaps"] = true;
        d["cross_assist_coverage"] = 50;
        d["cross_assist_grid_offset"] = "0";
        d["cross_assist_align_with_canvas"] = true;
        d["cross_assist_nodes"] = false;
        d["cross_assist_set_grid"] = false;
        d["cross_assist_grid_color"] = json::array({0, 153, 229});
        d["cross_assist_remove_grids"] = true;
        d["cross_assist_convert_bitmap"] = false;
        d["cross_assist_pixel_by_pixel"] = false;
        d["cross_assist_color_method"] = 0;
        d["cross_bitmap_num_colors"] = 5;
        d["cross_bitmap_quantize_method"] = 1;
        d["cross_bitmap_rgb_colors"] = "";
        d["cross_bitmap_gimp_palette"] = "";
        d["cross_bitmap_saturation"] = 1;
        d["cross_bitmap_brightness"] = 1;
        d["cross_bitmap_contrast"] = 1;
        d["cross_bitmap_transparency_threshold"] = 50;
        d["cross_bitmap_background_color"] = json::array({0, 0, 0});
        d["cross_bitmap_remove_background"] = 0;
        return d;
    }();
    return defaults;
}

GlobalSettings::GlobalSettings(fs::path file) : file_(std::move(file)), values_(default_settings()) {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    json stored;
    try {
        stored = host::json_loads(text);
    } catch (const std::exception&) {
        return;  // an unreadable file counts as no file
    }
    // An array would otherwise be merged as well, since items() names its elements "0", "1" and so
    // on.
    if (!stored.is_object()) return;
    // The merge is shallow: a stored {"cache_size": 50, "x": 1} changes cache_size in its place
    // and appends x at the end, while a stored array replaces the default array whole.
    for (auto& [key, value] : stored.items()) values_[key] = value;
}

json GlobalSettings::get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // The lookup goes through find because operator[] on a const mapping is undefined for a
    // missing key.
    if (it == values_.end()) throw std::out_of_range("unknown setting '" + std::string(key) + "'");
    return *it;
}

bool GlobalSettings::contains(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

// The mapping changes before the file does, so when write_file throws, the new value still holds
// in memory. The lock is kept during the write, so the file receives changes from several threads
// in the order they were made.
void GlobalSettings::set(std::string_view key, json value) {
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = std::move(value);
    write_file();
}

void GlobalSettings::erase(std::string_view key) {
    std::lock_guard lock(mutex_);
    values_.erase(std::string(key));
}

std::vector<std::string> GlobalSettings::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& [key, value] : values_.items()) out.push_back(key);
    return out;
}

size_t GlobalSettings::size() const {
    std::lock_guard lock(mutex_);
    return values_.size();
}

json GlobalSettings::to_json() const {
    std::lock_guard lock(mutex_);
    return values_;
}

// Must be called with mutex_ held; it takes no lock itself, because a std::mutex cannot be locked
// again by the thread that owns it.
void GlobalSettings::write_file() const {
    const fs::path dir = file_.parent_path().empty() ? fs::path(".") : file_.parent_path();
    std::error_code ec;
    // Tested at each write, so saving starts as soon as the folder exists. The error_code overload
    // turns a failed query into false instead of an exception.
    if (!fs::is_directory(dir, ec)) return;  // changes last only for this process

    static std::atomic<unsigned> counter{0};
    const fs::path temp = dir / (file_.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1)));
    // Dumped before the temporary is opened, so an exception from the dump leaves no stray file.
    const std::string text = host::json_dumps(values_);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + temp.string());
        out << text;
        out.flush();
        // Buffered text may fail only when flushed, so the stream is tested after the flush and
        // before the rename can replace good settings.
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            throw std::runtime_error("cannot write " + temp.string());
        }
    }
    fs::rename(temp, file_, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw std::runtime_error("cannot replace " + file_.string() + ": " + ec.message());
    }
}

// A function-local static is initialised once even when several threads make the first call
// together.
GlobalSettings& global_settings() {
    static GlobalSettings settings(get_user_dir("settings.json", false));
    return settings;
}

}  // namespace korvanell
