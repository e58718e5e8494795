#include "lib/version.h"

#include <fstream>
#include <iterator>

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
    if (auto pos = text.find("%s"); pos != std::string::npos) text.replace(pos, 2, line);
    return text;
}

std::string get_korvanell_version() { return korvanell_version_from(get_bundled_dir("VERSION")); }

std::string get_korvanell_license() {
    std::ifstream in(get_bundled_dir("LICENSE"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace korvanell
