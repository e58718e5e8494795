#pragma once

// PNG renders of the stitch plan, drawn into the document as the stitch-plan layer and exported
// by Inkscape's own command line. `png_simple` draws plain lines; `png_realistic` (its own file)
// draws stitch shapes; the bundle uses the same routines for its PNG members.

#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "host/document.h"
#include "host/extension.h"
#include "lib/extensions/base.h"

namespace korvanell {

// The highest resolution a render may ask of Inkscape: beyond it a page-sized design becomes an
// image too large to hold.
inline constexpr long long MAX_PNG_DPI = 2400;

// The background of the export: the page colour when it reads as one colour, else white, so
// that the document's text never reaches Inkscape's action list as anything but a colour.
std::string png_background(host::Document& document);

// The action list that exports `layer` of the saved document as PNG to `png_path`.
std::string png_export_actions(host::Document& document, const host::Node& layer, const std::filesystem::path& png_path,
                               long long dpi);

// Saves the whole document as "temp.svg" in a temporary folder, has Inkscape export `layer`
// as "temp.png" beside it, and writes that file's bytes unchanged to standard output. The
// folder is removed on every way out. A failure of Inkscape, or a run that writes no PNG,
// throws.
void write_png_output(host::Document& document, const host::Node& layer, long long dpi);

// Runs Inkscape on the saved document `svg_path` with the export action list and waits for it.
// Throws CommandNotFound or ProgramRunError when Inkscape cannot run or fails, and
// std::runtime_error when it wrote no PNG or the PNG's path could not be handed to it whole.
// A layer less than one pixel wide or high at the resolution, of which Inkscape makes no PNG, is
// refused with a message and SystemExit{1}.
void generate_png(host::Document& document, const host::Node& layer, const std::filesystem::path& svg_path,
                  const std::filesystem::path& png_path, long long dpi);

// The path as it may stand in Inkscape's action list, whose actions a ";" separates: a path
// holding ";" or a control character throws std::runtime_error.
std::string action_path(const std::filesystem::path& path);

// Writes the whole document to `path`.
void save_document(host::Document& document, const std::filesystem::path& path);

// Refuses a resolution option outside 1 to MAX_PNG_DPI, and a size option (line width, radius)
// that is negative, above `max` or no finite number: a message naming the option and its
// value, then SystemExit{1}.
void check_dpi_option(const host::Options& options, std::string_view name);
void check_non_negative_option(const host::Options& options, std::string_view name,
                               double max = std::numeric_limits<double>::infinity());

// How the editor's dialog offers a resolution option (the range check_dpi_option allows) and
// a line width in mm.
host::OptionGui dpi_option_gui(std::string label);
host::OptionGui line_width_option_gui(std::string label);

// The line width option (mm) as the width that render_stitch_plan takes (page px).
double line_width_option_px(const host::Options& options, std::string_view name);

class PngSimple : public KorvanellExtension {
public:
    static constexpr host::FileType FILE_TYPE{".png", "image/png", "Simple stitch picture"};

    PngSimple();
    void parse_arguments(const std::vector<std::string>& args) override;
    // Renders the plan with plain lines of --line_width mm, writes the PNG to standard output
    // and throws SystemExit{0}; with nothing to embroider it returns after the no-elements
    // messages, and the run writes nothing.
    void effect() override;
    bool writes_document() const override { return false; }
};

}  // namespace korvanell
