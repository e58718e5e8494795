#pragma once

// The command `output`: Inkscape saves the open document as an embroidery file through it.
// Every --name=value option but --id becomes a writer setting; --format names the file type and
// --output the file being saved (for the companion files written beside it).
// The file's bytes go to standard output and the run ends at once with status 0, so the
// document itself is never written after them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/extensions/base.h"
#include "lib/output.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "tormelay/value.h"

namespace korvanell {

// Where the CT0 companion of a TBF file saved at `saved_path` goes: the same folder (links and
// dots resolved) and base name, with the extension ".ct0".
std::filesystem::path ct0_companion_path(const std::string& saved_path);

// A command-line value as a writer setting: a number in the lenient number syntax becomes a
// float, "true" and "false" in any letter case become booleans, anything else stays text.
tormelay::Value setting_value(std::string_view text);

class Output : public KorvanellExtension {
public:
    Output() = default;

    // Builds `settings` and `format`, then lets the base parse the document path and the
    // selection. An option without "=", a run without --format, or a setting the format's writer
    // cannot take (a PES version it does not write) writes a message and throws SystemExit{1}. A format the package
    // does not know is only reported when the file is written, after the elements are checked.
    void parse_arguments(const std::vector<std::string>& args) override;

    // An unchanged design whose plan (before the palette is applied) the cache holds whole is
    // written from it and the facts stored with it: its document is then not even parsed (a
    // small stand-in takes its place, which nothing reads).
    std::unique_ptr<host::Document> load(const std::string& path) override;

    // Embroiders the elements and writes the file's bytes to standard output in one piece,
    // nothing when the write fails; always ends with SystemExit (0 on success).
    void effect() override;

    tormelay::Settings settings;
    ExportFormat format;
    // The file being saved, when the command line names it (--output=PATH); the bytes still go
    // to standard output.
    std::optional<std::string> output_path;

protected:
    // The CT0 companion of a TBF export (--ct0) is written only beside the file being saved:
    // --ct0=true, or a path that names exactly that place, sets the writer's `ct0` setting to it;
    // --ct0=false writes none; anything else, or a run that does not name the saved file, writes
    // a message and throws SystemExit{1} before any file is touched.
    void place_ct0_companion();

    // The PNG writer reads its `linewidth` and `background` only as whole numbers (or the
    // background as a colour text), while the command line gives every number as a
    // floating-point one: a whole number within the format table's range is handed on as a whole
    // number, and any other value writes a message and throws SystemExit{1}, so that no option
    // is silently dropped or changes the picture. `texts` holds each option's value as written.
    void check_writer_options(const std::vector<std::pair<std::string, std::string>>& texts);

    // The design's stitch groups in order, none when there is nothing to embroider (tests
    // substitute their own).
    virtual std::optional<std::vector<StitchGroup>> stitch_groups();

    // Laser mode builds another plan from the same design.
    std::string design_variant() const override;

private:
    // What the file is written from, besides the stitches.
    struct ExportFacts {
        DocumentFacts document;
        std::optional<double> collapse_len_mm;
        std::optional<double> min_stitch_len_mm;
        std::optional<std::string> palette_name;
        std::optional<double> rotate_on_export;
    };
    static std::string encode(const ExportFacts& facts);
    static std::optional<ExportFacts> decode(std::string_view bytes);

    // Set by load when the design's plan was read back whole.
    std::optional<ExportFacts> stored_facts_;
    std::vector<ColorBlock> stored_blocks_;
    // Set when the elements were stitched here: only such a plan is stored.
    bool stitched_elements_ = false;
    // Messages written before the document was parsed: a plan is only stored when reading the
    // document and stitching it wrote none, since a plan read back skips both.
    std::uint64_t messages_before_load_ = 0;
};

}  // namespace korvanell
