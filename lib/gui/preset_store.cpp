/*
 * Reads and rewrites a JSON file of named presets, holding nothing between calls but its path.
 * Changes go through store and remove, which read the whole object, alter one member and pass the
 * result to write. Lookups start from read too and then filter what they find. Reading turns a bad
 * file into an empty object, while writing reports failure by throwing, so callers of store and
 * remove must be ready to catch.
 */
#include "lib/gui/preset_store.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "host/json.h"
#include "lib/utils/paths.h"

namespace fs = std::filesystem;

namespace korvanell::gui {

fs::path PresetStore::file_for(const std::optional<std::string>& suite_name) {
    const std::string suite = suite_name ? *suite_name + "_presets" : "presets";
    return get_user_dir(suite + ".json");
}

// Four characters are the least that hold both pairs: "____" is hidden with an empty middle, "___"
// is not, although it starts and ends with two underscores. The size test also keeps `size() - 4`
// from wrapping.
bool PresetStore::is_hidden(std::string_view name) {
    // Two underscores, a text of one line, two underscores.
    return name.size() >= 4 && name.starts_with("__") && name.ends_with("__") &&
           name.substr(2, name.size() - 4).find('\n') == std::string_view::npos;
}

bool PresetStore::is_empty(const json& preset) {
    switch (preset.type()) {
        case json::value_t::null: return true;
        case json::value_t::object:
        case json::value_t::array: return preset.empty();
        case json::value_t::string:
            // (empty() counts a text as one value, whatever its length.)
            return preset.get_ref<const std::string&>().empty();
        case json::value_t::boolean: return !preset.get<bool>();
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        // Integers are compared as double too: 0 and -0.0 count as empty, 0.5 does not.
        case json::value_t::number_float: return preset.get<double>() == 0;
        default: return false;
    }
}

PresetStore::json PresetStore::read() const {
    std::ifstream in(file_, std::ios::binary);
    if (!in) return json::object();
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return json::object();
    try {
        json presets = host::json_loads(text);
        if (presets.is_object()) return presets;
    } catch (const std::exception&) {
        // Malformed: as good as no presets; the next store writes a new file.
    }
    return json::object();
}

void PresetStore::write(const json& presets) const {
    const std::string text = host::json_dumps(presets);
    // A bare file name has no parent path; "." keeps the temporary file in the folder of its
    // target, so that the rename stays within one file system.
    const fs::path dir = file_.parent_path().empty() ? fs::path(".") : file_.parent_path();
    static std::atomic<unsigned> counter{0};
    // The process id separates running programs, the counter the writes within one: the first
    // write of process 512 to presets.json uses presets.json.tmp-512-0.
    const fs::path temp = dir / (file_.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1)));
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) {
            out << text;
            // Flushed here so that a full disk shows in the stream state before the rename; in the
            // destructor it would go unnoticed.
            out.flush();
        }
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            throw std::runtime_error("cannot write " + file_.string());
        }
    }
    fs::rename(temp, file_, ec);
    if (ec) {
        // A second error code, so that a failing cleanup does not replace the rename's reason in
        // the message.
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw std::runtime_error("cannot write " + file_.string() + ": " + ec.message());
    }
}

std::vector<std::string> PresetStore::listed_names() const {
    std::vector<std::string> names;
    const json presets = read();
    for (const auto& [name, preset] : presets.items()) {
        if (!is_hidden(name)) names.push_back(name);
    }
    // UTF-8 bytes compare in the order of their code points: "Zeta" before "alpha".
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<PresetStore::json> PresetStore::find(const std::string& name) const {
    json presets = read();
    const auto found = presets.find(name);
    if (found == presets.end() || is_empty(*found)) return std::nullopt;
    return std::move(*found);
}

bool PresetStore::contains(const std::string& name) const { return read().contains(name); }

void PresetStore::store(const std::string& name, const json& preset) const {
    json presets = read();
    presets[name] = preset;
    write(presets);
}

void PresetStore::remove(const std::string& name) const {
    json presets = read();
    presets.erase(name);
    write(presets);
}

}  // namespace korvanell::gui
