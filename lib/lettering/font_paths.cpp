/*
 * Builds the list of font folders and reads the user's own folder from a small JSON settings file.
 * `get_font_paths` asks `get_custom_font_dir` afresh on each call, so a changed setting shows at
 * the next call, and an unreadable or malformed settings file yields "" instead of an exception.
 */
#include "lib/lettering/font_paths.h"

#include <filesystem>

#include "host/errors.h"
#include "host/json.h"
#include "lib/lettering/unicode.h"
#include "lib/lettering/xz.h"
#include "lib/utils/env.h"
#include "lib/utils/paths.h"
#include "toolkit/text.h"

namespace fs = std::filesystem;

namespace korvanell {

namespace {

// custom_dirs.json is a few bytes; anything larger is not ours.
constexpr std::size_t MAX_CUSTOM_DIRS_SIZE = 1u << 20;

}  // namespace

std::vector<std::string> get_font_paths() {
    std::vector<std::string> paths;
    paths.push_back((get_bundled_dir("fonts") / "src").string());
    const std::string home = get_env_nonempty("HOME").value_or("~");
    paths.push_back((fs::path(home) / ".korvanell" / "fonts").string() + "/");
    paths.push_back(get_user_dir("fonts").string());
    paths.push_back(get_custom_font_dir());
    return paths;
}

std::string get_custom_font_cfg_file() { return get_user_dir("custom_dirs.json").string(); }

std::string get_custom_font_dir() {
    try {
        const std::string text = read_file_bytes(get_custom_font_cfg_file(), MAX_CUSTOM_DIRS_SIZE);
        // Checked before parsing, so bytes that are no UTF-8 count as no setting.
        if (!toolkit::valid_utf8(text)) return "";
        const nlohmann::ordered_json settings = host::json_loads(text);
        if (!settings.is_object()) return "";
        auto it = settings.find("custom_font_dir");
        // A number or null under the key counts as unset too; `get` below needs a string.
        if (it == settings.end() || !it->is_string()) return "";
        return it->get<std::string>();
    } catch (const FileReadError&) {
        return "";
    } catch (const host::ValueError&) {
        return "";
    }
}

}  // namespace korvanell
