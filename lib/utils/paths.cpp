/*
 * Works out where the program runs from and derives its data, resource and per-user folders from
 * that. A walk up from the executable's folder looks for a CMake cache file, and the outcome
 * decides between the source tree's resources and the installed layout. This location is kept for
 * the life of the process, while the per-user folder is worked out anew at each call.
 */
#include "lib/utils/paths.h"

#include <fstream>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "lib/utils/env.h"

namespace fs = std::filesystem;

namespace korvanell {

namespace {

// The path need not exist: links are resolved in the part that does, and on an error the path
// comes back unchanged.
fs::path resolve(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? p : r;
}

bool is_source_root(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "korvanell" / "main.cpp", ec) && fs::is_regular_file(dir / "CMakeLists.txt", ec);
}

// The source folder that a build tree's CMakeCache.txt names.
fs::path source_from_cache(const fs::path& cache_file) {
    std::ifstream in(cache_file);
    std::string line;
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    while (std::getline(in, line)) {
        // rfind with position 0 matches at the start of the line alone.
        if (line.rfind(key, 0) == 0) return fs::path(line.substr(key.size()));
    }
    return {};
}

fs::path home_dir() {
    if (auto home = get_env_nonempty("HOME")) return fs::path(*home);
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    // A user without an entry also returns 0, with `found` left null.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) {
        // pw_dir points into `buf`, so it is copied into the path before the buffer goes away.
        return fs::path(found->pw_dir);
    }
    return {};
}

fs::path item(const fs::path& dir, std::string_view name) {
    // Appending an empty name would leave a trailing separator on the folder.
    return name.empty() ? dir : dir / fs::path(std::string(name));
}

}  // namespace

ProgramLocation locate_program(const fs::path& program_dir) {
    ProgramLocation loc;
    // Made absolute first, so that the walks below can climb as far as the root.
    loc.program_dir = resolve(fs::absolute(program_dir));
    std::error_code ec;
    fs::path cache_file;
    for (fs::path dir = loc.program_dir;; dir = dir.parent_path()) {
        if (fs::is_regular_file(dir / "CMakeCache.txt", ec)) {
            cache_file = dir / "CMakeCache.txt";
            break;
        }
        // The root is its own parent, so the walk ends after the root itself has been tested.
        if (dir == dir.parent_path() || dir.empty()) break;
    }
    if (cache_file.empty()) return loc;

    loc.development = true;
    for (fs::path dir = loc.program_dir;; dir = dir.parent_path()) {
        if (is_source_root(dir)) {
            loc.source_root = dir;
            return loc;
        }
        if (dir == dir.parent_path() || dir.empty()) break;
    }
    fs::path from_cache = source_from_cache(cache_file);
    // The folder named in the cache counts only if it still holds the marker files; the
    // compiled-in folder is taken unchecked.
    loc.source_root = (!from_cache.empty() && is_source_root(from_cache)) ? from_cache : fs::path(KORVANELL_SOURCE_DIR);
    loc.source_root = resolve(loc.source_root);
    return loc;
}

const ProgramLocation& program_location() {
    static const ProgramLocation loc = [] {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        // Where the link cannot be read, the current folder stands in for the executable's.
        return locate_program(ec ? fs::current_path() : exe.parent_path());
    }();
    return loc;
}

fs::path bundled_dir_of(const ProgramLocation& location) {
    // Installed in /opt/k/bin, the program has its data in /opt/k.
    return location.development ? location.source_root / "resources" : location.program_dir.parent_path();
}

fs::path resource_dir_of(const ProgramLocation& location) {
    return location.development ? location.source_root / "resources" : location.program_dir;
}

fs::path get_bundled_dir(std::string_view name) { return resolve(item(bundled_dir_of(program_location()), name)); }

fs::path get_resource_dir(std::string_view name) { return resolve(item(resource_dir_of(program_location()), name)); }

fs::path user_config_dir() {
    fs::path home = home_dir();
    if (home.empty()) return fs::path(".korvanell");
    return home / ".config" / "korvanell";
}

fs::path get_user_dir(std::string_view name, bool create) {
    const fs::path dir = user_config_dir();
    if (create) {
        std::error_code ec;
        // A failure is ignored, so the returned path may name a folder that does not exist.
        fs::create_directories(dir, ec);
    }
    return item(dir, name);
}

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

fs::path guess_inkscape_config_path() {
    const auto& loc = program_location();
    if (!loc.development) {
        const std::string dir = loc.program_dir.string();
        const auto pos = dir.find("extensions");
        // /u/inkscape/extensions/k/bin is cut before the first "extensions", which leaves
        // /u/inkscape/; without that text the program folder itself is the answer.
        return resolve(fs::path(pos == std::string::npos ? dir : dir.substr(0, pos)));
    }
#ifdef __APPLE__
    return home_dir() / "Library" / "Application Support" / "org.inkscape.Inkscape" / "config" / "inkscape";
#else
    return home_dir() / ".config" / "inkscape";
#endif
}

}  // namespace korvanell
