#pragma once

// Reading machine embroidery files into stitch plans: the import side of the bridge between the
// program and the file package. Opening a file draws its plan, in user units, as a stitch-plan
// layer of a new SVG document whose page centre is the file's origin.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/document.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "tormelay/emb_pattern.h"

namespace korvanell {

// Returns when `path` names a regular file that can be opened for reading; otherwise writes
// the file-does-not-exist message and throws SystemExit{1}.
void validate_file_path(const std::string& path);

// The plan of a pattern as the import builds it: one block per colour block of the pattern,
// STITCH records as stitches, TRIM and STOP records (once the block holds a stitch) as marks
// or, with `import_commands` "none", as the start of a new block of the same thread. Empty
// blocks are dropped and a stop mark at the very end is removed.
StitchPlan import_stitch_plan(const tormelay::EmbPattern& pattern, std::string_view import_commands = "symbols");

// A file that its reader cannot take: cut short, damaged, or holding values that cannot be
// right. what() is the reader's own reason.
struct UnreadableFile : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the document of an imported design is for: to be read and edited, or only to be
// written. A document to write holds the block groups' contents as the markup they are written
// as (host::Node::commit_children), several times less room for a design of many runs, and
// writes exactly the same text.
enum class ImportedDesign { to_edit, to_write };

// The new document of the file at `path`. `import_commands`: "symbols" (trims and stops as
// command symbols), "params" (as trim_after / stop_after) or "none". A missing or unreadable
// file, a file type without reader and a file without stitches write a message and throw
// SystemExit{1}; a file its reader fails on throws UnreadableFile.
std::unique_ptr<host::Document> generate_stitch_plan(const std::string& path,
                                                     std::string_view import_commands = "symbols",
                                                     ImportedDesign use = ImportedDesign::to_edit);

// A machine embroidery file read into a stitch plan as it stands, without drawing it.
// One block per colour block of the file and one stitch per record (at x and y converted to
// user units), JUMP records flagged as jumps and TRIM records as trims; empty blocks stay.
// A file type without reader gives an empty plan; a missing file throws tormelay::IoError.
StitchPlan stitch_plan_from_file(const std::string& path);

}  // namespace korvanell
