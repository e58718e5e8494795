#pragma once

// The command `output`: Inkscape saves the open document as an embroidery file through it.
// Every --name=value option but --id becomes a writer setting; --format names the file type.
// The file's bytes go to standard output and the run ends at once with status 0, so the
// document itself is never written after them.

#include <string>
#include <vector>

#include "lib/extensions/base.h"
#include "lib/output.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "tormelay/value.h"

namespace korvanell {

// A command-line value as a writer setting: a number in the lenient number syntax becomes a
// float, "true" and "false" in any letter case become booleans, anything else stays text.
tormelay::Value setting_value(std::string_view text);

class Output : public KorvanellExtension {
public:
    Output() = default;

    // Builds `settings` and `format`, then lets the base parse the document path and the
    // selection. An option without "=" or a run without --format writes a message and throws
    // SystemExit{1}. A format the package does not know is only reported when the file is
    // written, after the elements are checked.
    void parse_arguments(const std::vector<std::string>& args) override;

    // Embroiders the elements and writes the file's bytes to standard output in one piece,
    // nothing when the write fails; always ends with SystemExit (0 on success).
    void effect() override;

    tormelay::Settings settings;
    ExportFormat format;

protected:
    // The stitch groups of `elements` in order (tests substitute their own).
    virtual std::vector<StitchGroup> stitch_groups();
};

}  // namespace korvanell
