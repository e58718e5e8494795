#pragma once

// The extension description files (.inx) through which Inkscape offers the program: one save
// entry for every format of the file package that has a writer, one open entry for every format
// that has a reader, one save entry for every command whose result is a file of its own (its
// FILE_TYPE), and one menu entry for every other command of the registry, in the submenu of
// Extensions > Korvanell and under the title the registry gives it. A command's options
// make the dialog that Inkscape shows before it runs or saves; options that name a page stand
// on that page of the dialog. They are made
// from the registry and the format table at build time, so a new command or format is offered
// without anything else to edit.

#include <string>
#include <string_view>
#include <vector>

#include "lib/extensions/registry.h"
#include "tormelay/tormelay.h"

namespace korvanell {

struct InxFile {
    std::string file_name;  // korvanell-output-dst.inx, korvanell-update_svg.inx, ...
    std::string text;       // the whole XML document
};

// The command names that save and open files: they are offered once per format, not as menu
// entries.
inline constexpr std::string_view OUTPUT_COMMAND = "output";
inline constexpr std::string_view INPUT_COMMAND = "input";

// The editor's submenu of Extensions that holds the program's commands, and what separates the
// steps of a path through the menus in the registry's places and in messages.
inline constexpr std::string_view MENU_ROOT = "Korvanell";
inline constexpr std::string_view MENU_SEPARATOR = " > ";

// The option under which the editor passes the page of a dialog with pages.
inline constexpr std::string_view PAGE_OPTION = "notebook";

// Every description file. `program` is the executable's path relative to the folder the files
// are installed in; Inkscape resolves it from there. Commands that are only for development are
// left out. A menu command without a title in the registry is refused (std::invalid_argument):
// it would stand in the menu under a name no message uses.
std::vector<InxFile> inx_files(std::string_view program, const std::vector<CommandEntry>& registry = extensions(),
                               const std::vector<tormelay::FormatEntry>& formats = tormelay::supported_formats());

}  // namespace korvanell
