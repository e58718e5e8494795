/*
 * Reads the version and licence texts from files and falls back to a translated notice when a file
 * cannot be opened. The functions that take a path do the work; the two without arguments pass
 * them the bundled file.
 */
#include "lib/version.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "lib/i18n.h"
#include "lib/utils/paths.h"

namespace korvanell {

std::string korvanell_version_from(const std::filesystem::path& version_file) {
    std::ifstream in(version_file, std::ios::binary);
    if (!in) return _("Korvanell Version: unknown");
    std::string line;
    char c;
    // The first line with its own line end, as it stands in the file.
    while (in.get(c)) {
        line += c;
        if (c == '\n') break;
    }
    std::string text = _("Korvanell Version: %s");
    // Only the first "%s" is replaced, and a translation without one is returned unchanged. An
    // empty file puts nothing in its place.
    if (auto pos = text.find("%s"); pos != std::string::npos) text.replace(pos, 2, line);
    return text;
}

std::string get_korvanell_version() { return korvanell_version_from(get_bundled_dir("VERSION")); }

std::string korvanell_license_from(const std::filesystem::path& license_file) {
    std::error_code ec;
    std::ifstream in(license_file, std::ios::binary);
    // Opening a folder for reading can succeed on Linux, so the stream alone does not show that
    // there is a text to read.
    if (!std::filesystem::is_regular_file(license_file, ec) || !in)
        return _(
            "Korvanell is free software under the GNU General Public License, version 3.\n"
            "The file LICENSE with the full text of the licence is missing from this installation.\n");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string get_korvanell_license() { return korvanell_license_from(get_bundled_dir("LICENSE")); }

}  // namespace korvanell
