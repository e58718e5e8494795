#pragma once

// The command `output`: Inkscape saves the open document as an embroidery file through it.
// Every --name=value option but --id becomes a writer setting; --format names the file type.
// The file's bytes go to standard output and the run ends at once with status 0, so the
// document itself is never written after them.

#include <string>
#include <vector>

#include "lib/extensions/base.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "tormelay/value.h"

namespace korvanell {

// A command-line value as a writer setting: a number in the lenient number syntax becomes a
// float, "true" and "false" in any letter case become booleans, anything else stays text.
tormelay::Value setting_value(std::string_view text);

class Output : public KorvanellExtension {
public:
    Output() = default;

    // Builds `settings` and `file_extension`, then lets the base parse the document path and
    // the selection. An option without "=" or a run without --format writes a message and
    // throws SystemExit{1}.
    void parse_arguments(const std::vector<std::string>& args) override;

    // Embroiders the elements, writes the file to a temporary path and copies its bytes to
    // standard output; always ends with SystemExit (0 on success).
    void effect() override;

    tormelay::Settings settings;
    std::string file_extension;

protected:
    // The stitch groups of `elements` in order (tests substitute their own).
    virtual std::vector<StitchGroup> stitch_groups();
};

}  // namespace korvanell
