// Every command that asks its user in a window, run the way the editor runs it where no
// window can open: it says that it needs a display and hands the document back exactly as it
// came (not even the metadata's defaults filled in), so the editor keeps the user's drawing.
// The commands come from the registry, so a new window command is held to this as well.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/extension.h"
#include "lib/extensions/registry.h"
#include "lib/utils/env.h"
#include "lib/utils/system_exit.h"
#include "tests/lib/extensions/command_support.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

// Something for every window: a fill, a satin column, a running stroke with a stitch layer,
// and a block of lettering.
const std::string EVERY_KIND = test::svg_document(
    "<rect id='square' x='10' y='10' width='40' height='40' style='fill:#ff0000'/>"
    "<path id='satin' d='M 60,20 L 90,20 M 60,50 L 90,50' style='fill:none;stroke:#0000ff;stroke-width:0.5' "
    "korvanell:satin_column='True'/>"
    "<path id='line' d='M 10,70 L 90,70' style='fill:none;stroke:#00a000;stroke-width:0.5' "
    "korvanell:sew_stack='{\"layers\": [{\"layer_id\": \"RunningStitch\", \"name\": \"Outline\"}]}'/>"
    "<g id='text' korvanell:lettering='{\"text\": \"A\"}'><path id='glyph' d='M 0 90 H 10'/></g>",
    "width='100mm' height='100mm' viewBox='0 0 100 100'");

// What each window command is run with beyond the document: the selection that takes it to
// its window (a command without a line here gets all three shapes), and the options the editor
// passes along.
const std::map<std::string_view, std::vector<std::string>> ARGUMENTS = {
    {"Lettering", {"--id=glyph", "--trim=true", "--command_position=top_left"}},
    {"LetteringFontSample", {}},
    {"LetteringEditJson", {}},
    {"Preferences", {}},
    {"About", {}},
    {"ApplyPalette", {}},
    {"SewStackEditor", {"--id=line"}},
    {"SatinMulticolor", {"--id=satin"}},
};

struct Outcome {
    int status = -1;  // -1: the command returned
    std::string written, messages;
};

Outcome run_without_display(const CommandEntry& entry, const std::string& file) {
    std::vector<std::string> args = {"--id=square", "--id=satin", "--id=line"};
    if (const auto own = ARGUMENTS.find(entry.class_name); own != ARGUMENTS.end()) args = own->second;
    args.push_back(file);

    Outcome outcome;
    std::ostringstream written;
    std::ostream* previous = host::set_output_stream(&written);
    {
        const test::Messages messages;
        outcome.status = test::exit_status([&] { entry.create()->run(args); });
        outcome.messages = messages.text();
    }
    host::set_output_stream(previous);
    outcome.written = written.str();
    return outcome;
}

TEST(WindowCommands, WithoutADisplayEachSaysSoAndHandsTheDocumentBackUnchanged) {
    const std::optional<std::string> display = get_env("DISPLAY"), wayland_display = get_env("WAYLAND_DISPLAY");
    const test::TempDir dir("window_commands");
    const std::string file = dir.write("design.svg", EVERY_KIND);
    const std::string original = host::Document::parse(EVERY_KIND)->root().to_string();
    int window_commands = 0;
    {
        const test::NoDisplay no_display;
        for (const CommandEntry& entry : extensions()) {
            if (!entry.opens_window) continue;
            ++window_commands;
            const Outcome outcome = run_without_display(entry, file);
            const std::string name(entry.class_name);
            EXPECT_TRUE(outcome.status == -1 || outcome.status == 0)
                << name << " ended with " << outcome.status << ": " << outcome.messages;
            EXPECT_NE(outcome.messages.find("display"), std::string::npos) << name << ": " << outcome.messages;
            ASSERT_FALSE(outcome.written.empty()) << name << " wrote no document";
            EXPECT_EQ(host::Document::parse(outcome.written)->root().to_string(), original) << name;
        }
    }
    EXPECT_GT(window_commands, 0) << "the registry marks its window commands";
    // Later tests of the program see the display they started with.
    EXPECT_EQ(get_env("DISPLAY"), display);
    EXPECT_EQ(get_env("WAYLAND_DISPLAY"), wayland_display);
}

}  // namespace
}  // namespace korvanell
