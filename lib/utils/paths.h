#pragma once

// Where the program finds its files.
//
// A run counts as a development run when the running executable lies inside a CMake build
// tree (a CMakeCache.txt in its folder or in one of that folder's ancestors); every other
// run counts as the installed program.
//
// The installed program lives in <installation folder>/bin/. The installation folder holds
// the data folders (symbols, palettes, tiles, fonts, addons, dbus) and the files VERSION,
// LICENSE and DEBUG.toml; the resource folder is the bin folder itself, beside the
// executable (icons, locales, print).
//
// In the source tree all of that data lives in resources/, laid out as the installation
// folder is (resources/palettes, resources/VERSION, ...), with the resource folder's items
// beside them (resources/locales); the install rules put the resource folder's items into
// bin/. A development run therefore takes resources/ of the source tree as both folders. The
// source tree is the nearest ancestor of the program folder that holds korvanell/main.cpp,
// else the source folder named in the build tree's CMakeCache.txt, else the folder the
// program was built from.
//
// The per-user folder is $HOME/.config/korvanell (the home folder of the user database when
// HOME is not set); .korvanell in the current folder when no home folder is known at all.
// It depends on HOME alone, so tests that point HOME at a temporary folder never touch the
// user's real settings.

#include <filesystem>
#include <string_view>

namespace korvanell {

struct ProgramLocation {
    std::filesystem::path program_dir;  // absolute folder of the running executable, links resolved
    bool development = false;           // runs from a build tree
    std::filesystem::path source_root;  // development runs: the source tree; empty otherwise
};

// Works out where a program in the given folder runs from.
ProgramLocation locate_program(const std::filesystem::path& program_dir);

// The installation folder and the resource folder of a program at that location.
std::filesystem::path bundled_dir_of(const ProgramLocation& location);
std::filesystem::path resource_dir_of(const ProgramLocation& location);

// The location of this process's executable, computed once.
const ProgramLocation& program_location();

// The installation folder, or the named item in it, links resolved.
std::filesystem::path get_bundled_dir(std::string_view name = {});

// The named item of the resource folder, links resolved.
std::filesystem::path get_resource_dir(std::string_view name);

// The per-user folder, or the named item in it (which is not created). With `create` the
// folder itself is created with its parents when missing.
std::filesystem::path get_user_dir(std::string_view name = {}, bool create = true);

// The per-user folder as the environment names it right now (not created).
std::filesystem::path user_config_dir();

// Whether the path names a regular file; false also when it cannot be looked at.
bool is_file(const std::filesystem::path& path);

// Inkscape's user configuration folder (its `palettes` and `tiles` folders are used).
std::filesystem::path guess_inkscape_config_path();

}  // namespace korvanell
