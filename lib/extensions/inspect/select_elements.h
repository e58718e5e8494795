#pragma once

// Finds the embroidery elements that use the chosen stitch methods and settings and has the
// running editor select them. A command cannot change the editor's selection through the
// document it writes back (that comes back unchanged), so the ids go to the selection script
// of the installation's `dbus` folder, run as a child process in a script interpreter.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/extensions/base.h"

namespace korvanell {

class EmbroideryElement;

class SelectElements : public KorvanellExtension {
public:
    SelectElements();
    void effect() override;

    // Declares the options of the selection dialog on the parser.
    static void add_arguments(host::OptionParser& parser);

    // Whether the options choose this element.
    bool is_selected(const EmbroideryElement& element) const;

    // The interpreter to run: --interpreter-path when given, else "python3" found on PATH
    // (never in the current folder). Absent when it names no existing file.
    std::optional<std::filesystem::path> interpreter() const;

    // The environment of the child: ours, with LD_LIBRARY_PATH taken from
    // LD_LIBRARY_PATH_ORIG (removed when that is not set).
    static std::vector<std::string> child_environment(const std::vector<std::string>& environment);

private:
    bool running_stitch_condition_holds(const EmbroideryElement& element) const;
};

}  // namespace korvanell
