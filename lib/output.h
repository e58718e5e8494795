#pragma once

// The one way a stitch plan leaves the program as a file of the embroidery file package:
// the plan becomes a pattern in user units, and the settings move its origin to (0, 0) and
// scale it to tenths of a millimetre while the package encodes it for the chosen writer.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/document.h"
#include "lib/stitch_plan/stitch.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "toolkit/point.h"
#include "tormelay/emb_pattern.h"
#include "tormelay/tormelay.h"
#include "tormelay/value.h"

namespace korvanell {

using toolkit::Point;

// The address named at the end of the too-many-colour-changes message.
inline constexpr std::string_view TOO_MANY_COLOR_CHANGES_URL =
    "https://korvanell.github.io/docs/faq/#too-many-color-changes";

// What writing a design reads of its document, gathered in one walk: a design read back whole
// from the stitch cache is written from these without its document.
struct DocumentFacts {
    std::string docname;                // sodipodi:docname, or "embroidery.svg"
    std::vector<Point> origins;         // of the origin commands, in document order
    std::vector<Point> stop_positions;  // of the stop position commands
};
DocumentFacts document_facts(const host::Node& svg);

// The point of the document's origin command, else the centre of the box
// (min x, min y, max x, max y). More than one origin command ends the run (SystemExit 1).
Point get_origin(const host::Node& svg, const Box& bounding_box);
Point get_origin(const DocumentFacts& facts, const Box& bounding_box);

// The record command of a stitch: JUMP, TRIM, COLOR_CHANGE, STOP (first flag set wins) or
// NEEDLE_AT for a plain stitch.
tormelay::Word get_command(const Stitch& stitch);

// The pattern in user units: one thread per colour block, one record per stitch (a jump to
// the stop position before every stop when the document has one), a closing END at the last
// stitch, and the document's name.
tormelay::EmbPattern plan_to_pattern(const StitchPlan& plan, const host::Node& svg);
tormelay::EmbPattern plan_to_pattern(const StitchPlan& plan, const DocumentFacts& facts);
// The same for a plan that is not needed afterwards: each colour block's stitches are freed once
// they are records.
tormelay::EmbPattern plan_to_pattern(StitchPlan&& plan, const DocumentFacts& facts);

// The file type of an export, worked out once from the text that names it (the --format value
// or the suffix of a path): what follows its last ".", or all of it.
struct ExportFormat {
    static ExportFormat parse(std::string_view text);
    // The type of the file at `path`: the extension of its name.
    static ExportFormat of_path(std::string_view path);

    std::string extension;                         // as written, letter case kept
    std::string key;                               // lower-cased: the table looks formats up by it
    const tormelay::FormatEntry* entry = nullptr;  // null when the table has no such format
};

// The settings of one write: a copy of the caller's (never changed) with translate, scale,
// full_jump, trims and encode set for the format, and for CSV no length limits and no explicit
// trims. The CSV and colour-list rules follow the extension as written, so an upper-case "CSV"
// keeps the writer's own limits. `origin` is the design point that becomes (0, 0).
tormelay::Settings export_settings(const ExportFormat& format, const Point& origin,
                                   const tormelay::Settings* settings = nullptr);

// Encodes the plan as a file of the format into `out`, whose name the messages show. An unknown
// format or one without writer writes "Error writing to <name>: ..." and throws SystemExit{1};
// a PEC colour table overflow writes the too-many-colour-changes message and throws
// SystemExit{1}; so does a setting the writer cannot take, with the writer's sentence. After a failure `out` holds no
// usable file.
void write_embroidery(tormelay::ByteWriter& out, const ExportFormat& format, const StitchPlan& plan,
                      const host::Node& svg, const tormelay::Settings* settings = nullptr);
// The same for a plan that is not needed afterwards: it is freed as the file's records are made
// from it, before they are encoded.
void write_embroidery(tormelay::ByteWriter& out, const ExportFormat& format, StitchPlan&& plan, const host::Node& svg,
                      const tormelay::Settings* settings = nullptr);
void write_embroidery(tormelay::ByteWriter& out, const ExportFormat& format, StitchPlan&& plan,
                      const DocumentFacts& facts, const tormelay::Settings* settings = nullptr);

// Writes the plan to `path`; the writer is chosen by the path's extension. The file is written
// beside `path` and renamed over it once complete, so a failed write leaves no partial file.
// Errors as write_embroidery(), naming the path; a file error as well.
void write_embroidery_file(const std::string& path, const StitchPlan& plan, const host::Node& svg,
                           const tormelay::Settings* settings = nullptr);

}  // namespace korvanell
