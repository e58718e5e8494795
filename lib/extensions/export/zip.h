#pragma once

// The command `zip`: one archive holding the design in every chosen format, optionally sewn
// several times in a grid. The writer formats come from the file package's table when the
// command object is made, so a writer added there is offered here by itself; the document
// itself, the thread list and the two PNG renders follow them.

#include <string>
#include <string_view>
#include <vector>

#include "lib/extensions/base.h"

namespace korvanell {

// The most stitches that a repeated design may reach.
inline constexpr long long MAX_REPEATED_STITCHES = 10'000'000;

// The formats the bundle offers, in member order: every table format with a writer whose
// category is embroidery, color, image, stitch or quilting, then "svg", "threadlist",
// "png_realistic" and "png_simple".
std::vector<std::string> bundle_formats();

// A base name cut down to a plain file name: what follows the last "/" or "\", control
// characters removed; "." and ".." give an empty text.
std::string plain_file_name(std::string_view name);

// The markup with every character outside ASCII written as a numeric character reference.
std::string ascii_markup(std::string_view utf8);

class Zip : public KorvanellExtension {
public:
    static constexpr host::FileType FILE_TYPE{".zip", "application/zip", "ZIP bundle of embroidery files"};

    Zip();

    // The base's parse, then the repeats (at least 1), spacings (finite), resolutions and line
    // width are checked: a wrong one writes a message and throws SystemExit{1}.
    void parse_arguments(const std::vector<std::string>& args) override;

    // Writes the archive to standard output and throws SystemExit{0}; with nothing to embroider
    // it returns after the no-elements messages, and the run writes nothing.
    void effect() override;
    bool writes_document() const override { return false; }

    // The members' base name: --custom-file-name, else the document's base name, each cut to a
    // plain file name; "embroidery" when both come out empty.
    std::string bundle_base_name() const;

    // bundle_formats() as they were when the object was made.
    std::vector<std::string> formats;
};

}  // namespace korvanell
