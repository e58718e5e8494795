#pragma once

// The command `input`: Inkscape opens a machine embroidery file through it. The file's
// stitches are drawn into a new SVG document, stamped with the current document version so
// that no update question follows, and printed on standard output.

#include <string>
#include <vector>

namespace korvanell {

class Input {
public:
    // `args[0]` is the path of the file to open; further arguments are not read. Colour lists
    // are refused with a message and SystemExit{0}; other failures as generate_stitch_plan.
    void run(std::vector<std::string> args);
};

}  // namespace korvanell
