#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "host/document.h"
#include "host/extension.h"
#include "lib/commands.h"
#include "lib/commands_placement.h"
#include "lib/elements/stroke.h"
#include "lib/exceptions.h"
#include "lib/input.h"
#include "lib/stitch_plan/rendering.h"
#include "lib/svg/units.h"
#include "tests/lib/crafted_runs.h"
#include "tests/lib/support.h"
#include "toolkit/number_text.h"
#include "tormelay/tormelay.h"

namespace korvanell {
namespace {

using test::exit_status;
using test::Messages;
using test::TempDir;

namespace fs = std::filesystem;
using tormelay::Record;

constexpr double kPx = PIXELS_PER_MM / 10.0;  // user units per tenth of a millimetre

tormelay::EmbPattern pattern(std::vector<Record> records) {
    tormelay::EmbPattern p;
    p.add_thread(0xFF0000);
    p.add_thread(0x0000FF);
    p.stitches = std::move(records);
    return p;
}

// Blocks as "rrggbb:x,y[T|S] ..." in user units divided back to tenths.
std::string describe(const StitchPlan& plan) {
    std::string out;
    for (const ColorBlock& b : plan) {
        out += b.color->hex_digits() + ":";
        for (const Stitch& s : b.stitches) {
            out += " " + std::to_string(static_cast<int>(std::lround(s.x / kPx))) + "," +
                   std::to_string(static_cast<int>(std::lround(s.y / kPx)));
            if (s.trim) out += "T";
            if (s.stop) out += "S";
            if (s.jump) out += "J";
        }
        out += "\n";
    }
    return out;
}

}  // namespace

TEST(ImportPlan, RecordsBecomeStitchesMarksAndBlocks) {
    using namespace tormelay;
    struct Case {
        const char* name;
        std::vector<Record> records;
        const char* mode;
        const char* expected;
    } cases[] = {
        {"jumps are plain connections",
         {{0, 0, STITCH}, {50, 0, JUMP}, {100, 0, STITCH}, {100, 0, END}},
         "symbols",
         "FF0000: 0,0 100,0\n"},
        {"trim mid block",
         {{0, 0, STITCH}, {10, 0, STITCH}, {10, 0, TRIM}, {20, 0, STITCH}, {30, 0, STITCH}},
         "symbols",
         "FF0000: 0,0 10,0 10,0T 20,0 30,0\n"},
        {"trim splits in mode none",
         {{0, 0, STITCH}, {10, 0, STITCH}, {10, 0, TRIM}, {20, 0, STITCH}},
         "none",
         "FF0000: 0,0 10,0\nFF0000: 20,0\n"},
        {"stop starts a block of the same thread",
         {{0, 0, STITCH}, {5, 5, STOP}, {7, 7, STITCH}},
         "params",
         "FF0000: 0,0 0,0S\nFF0000: 7,7\n"},
        {"a stop after the last stitch leaves no trace",
         {{0, 0, STITCH}, {1, 1, STITCH}, {1, 1, STOP}, {1, 1, END}},
         "symbols",
         "FF0000: 0,0 1,1\n"},
        {"commands before the first stitch of a block are dropped",
         {{0, 0, TRIM}, {0, 0, STOP}, {3, 4, STITCH}, {3, 4, COLOR_CHANGE}, {9, 9, TRIM}, {9, 9, STITCH}},
         "symbols",
         "FF0000: 3,4\n0000FF: 9,9\n"},
        {"words with fields add nothing",
         {{0, 0, STITCH}, {1, 1, encode_thread_change(COLOR_CHANGE, 1, 2)}, {2, 2, STITCH + (1 << 8)}, {3, 3, STITCH}},
         "symbols",
         "FF0000: 0,0\n0000FF: 3,3\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(import_stitch_plan(pattern(c.records), c.mode)), c.expected) << c.name;
    EXPECT_TRUE(import_stitch_plan(pattern({{0, 0, END}})).empty());
}

TEST(ImportPlan, PlanFromFileKeepsEveryRecord) {
    TempDir dir("import");
    const std::string path = dir.write("three.csv",
                                       "$,0,#00ff00,Green\n*,0,STITCH,0,0\n*,1,JUMP,10,0\n*,2,TRIM,10,0\n"
                                       "*,3,END,20,0\n");
    const StitchPlan plan = stitch_plan_from_file(path);
    EXPECT_EQ(describe(plan), "00FF00: 0,0 10,0J 10,0T 20,0\n");
    EXPECT_EQ(plan[0].color->name, "Green");
}

TEST(GenerateStitchPlan, DocumentOfAFile) {
    TempDir dir("import");
    const std::string path =
        dir.write("a&b.csv",
                  "$,0,#ff0000,Red\n*,0,STITCH,-200,0\n*,1,STITCH,300,0\n*,2,TRIM,300,0\n*,3,STITCH,0,-50\n"
                  "*,4,STITCH,0,20\n*,5,END,0,20\n");
    // Trims as path parameters: command symbols need the element layer to place them.
    auto doc = generate_stitch_plan(path, "params");
    host::Node root = doc->root();
    const double ex = 300 * kPx, ey = 50 * kPx;
    EXPECT_DOUBLE_EQ(std::stod(root.get("width", "")), 2 * ex);
    EXPECT_DOUBLE_EQ(std::stod(root.get("height", "")), 2 * ey);
    EXPECT_EQ(root.get("viewBox", ""), "0 0 " + root.get("width", "") + " " + root.get("height", ""));
    host::Node layer;
    for (host::Node child : root.children())
        if (child.get("inkscape:groupmode", "") == "layer") layer = child;
    ASSERT_TRUE(layer);
    // The label is the plain name; the XML text holds it escaped exactly once.
    EXPECT_EQ(layer.get("inkscape:label", ""), "a&b.csv");
    EXPECT_NE(doc->to_string().find("inkscape:label=\"a&amp;b.csv\""), std::string::npos);
    EXPECT_FALSE(layer.has("id"));
    EXPECT_FALSE(doc->get_element_by_id(STITCH_PLAN_LAYER_ID));
    EXPECT_EQ(layer.get("transform", ""),
              "translate(" + toolkit::shortest_text(ex) + "," + toolkit::shortest_text(ey) + ")");
    const std::string text = doc->to_string();
    EXPECT_NE(text.find("korvanell:trim_after=\"true\""), std::string::npos) << text;
}

TEST(GenerateStitchPlan, SymbolsFollowTheRunsTheyMark) {
    TempDir dir("import");
    const std::string path = dir.write(
        "t.csv",
        "$,0,#ff0000,Red\n*,0,STITCH,-200,0\n*,1,STITCH,300,0\n*,2,TRIM,300,0\n*,3,STITCH,0,-50\n*,4,STITCH,0,20\n"
        "*,5,STOP,0,20\n*,6,STITCH,10,10\n*,7,STITCH,40,10\n*,8,TRIM,40,10\n*,9,STITCH,40,60\n*,10,STITCH,80,60\n"
        "*,11,STOP,80,60\n*,12,END,0,20\n");
    auto doc = generate_stitch_plan(path, "symbols");
    host::Node layer;
    for (host::Node child : doc->root().children())
        if (child.get("inkscape:groupmode", "") == "layer") layer = child;
    ASSERT_TRUE(layer);
    // Each block's runs in order, each followed by the symbols of its marks; the stop at the
    // very end is dropped. The symbols' groups were placed before the layer was moved, so
    // they carry no correction of their own.
    std::string drawn;
    for (host::Node block : layer.children()) {
        drawn += block.get("inkscape:label", "") + ":";
        host::Node run;
        for (host::Node child : block.children()) {
            if (child.local_name() == "path") {
                drawn += " path";
                run = child;
                continue;
            }
            EXPECT_EQ(child.get("transform"), "");
            for (host::Node part : child.children())
                if (part.local_name() == "use")
                    drawn += " " + part.get("xlink:href", "").substr(std::string("#korvanell_").size());
            // The connector links the symbol to the run before it, and has no connector type,
            // which would make Inkscape route each of a design's thousands of them on opening.
            ASSERT_EQ(child.children().size(), 2u);
            const host::Node connector = child.children()[0], use = child.children()[1];
            ASSERT_TRUE(run);
            EXPECT_EQ(connector.get("inkscape:connection-start"), "#" + use.get("id", ""));
            EXPECT_EQ(connector.get("inkscape:connection-end"), "#" + run.get("id", ""));
            EXPECT_FALSE(connector.has("inkscape:connector-type"));
        }
        drawn += "\n";
    }
    EXPECT_EQ(drawn, "color block 1: path trim path stop\ncolor block 2: path trim path\n");
    // The program reads each back as a command of its run.
    for (const auto& [id, command] : {std::pair<std::string, std::string>{"object1", "trim"}, {"object2", "stop"}}) {
        const std::vector<Command> commands = find_commands(doc->get_element_by_id(id));
        ASSERT_EQ(commands.size(), 1u) << id;
        EXPECT_EQ(commands[0].command, command);
    }
}

TEST(GenerateStitchPlan, DrawsThePlanItsRecordsMake) {
    // The document draws the file's runs without building the plan; it must draw exactly what
    // drawing the plan draws, marks and runs of fewer than two points included.
    const std::vector<std::string> designs = {
        // Two trims in a row: the second starts the next run at the last stitch's place.
        "STITCH,0,0;STITCH,10,0;TRIM,10,0;TRIM,10,0;STITCH,20,5;STITCH,30,5",
        // A stop in the middle and one at the very end.
        "TRIM,0,0;STITCH,0,0;STITCH,5,5;STOP,5,5;STITCH,9,9;STITCH,12,9;STOP,12,9;END,12,9",
        // Runs of one point are not drawn; the marks still are.
        "STITCH,0,0;TRIM,0,0;STITCH,40,0;STITCH,50,0;TRIM,50,0;STITCH,60,0;TRIM,60,0",
        // Colour changes, jumps and a trim at a block's end.
        "STITCH,0,0;STITCH,10,10;JUMP,30,30;STITCH,40,40;TRIM,40,40;COLOR_CHANGE,40,40;STITCH,0,9;STITCH,9,0;"
        "TRIM,9,0;END,9,0",
    };
    TempDir dir("import");
    for (const std::string& design : designs) {
        std::string csv = "$,0,#ff0000,Red\n$,1,#0000ff,Blue\n";
        std::istringstream records(design);
        int index = 0;
        for (std::string record; std::getline(records, record, ';');) {
            const std::size_t comma = record.find(',');
            csv += "*," + std::to_string(index++) + "," + record.substr(0, comma) + record.substr(comma) + "\n";
        }
        const std::string path = dir.write("design.csv", csv);
        for (const char* mode : {"params", "none"}) {
            const auto document = generate_stitch_plan(path, mode);
            // The plan drawn on a page of the same size.
            auto expected = host::Document::create();
            host::Node root = expected->root();
            for (const char* name : {"width", "height", "viewBox"}) root.set(name, document->root().get(name, ""));
            host::Node layer = new_stitch_plan_layer(root);
            const StitchPlan plan = import_stitch_plan(*tormelay::read(path), mode);
            for (std::size_t i = 0; i < plan.size(); ++i)
                color_block_to_paths(plan[i], root, add_color_block_group(layer, i));

            host::Node drawn;
            for (host::Node child : document->root().children())
                if (child.get("inkscape:groupmode", "") == "layer") drawn = child;
            ASSERT_TRUE(drawn) << design;
            std::string got, want;
            for (host::Node group : drawn.children()) got += group.to_string();
            for (host::Node group : layer.children()) want += group.to_string();
            EXPECT_EQ(got, want) << design << " " << mode;
            EXPECT_NE(want.find("<path"), std::string::npos) << design;
        }
    }
}

TEST(GenerateStitchPlan, ADesignToWriteIsWrittenAsOneToEdit) {
    // A design to write keeps what is drawn as markup, a slice at a time: more runs than a
    // slice in one block, then more one-run blocks than a slice, with trims, stops and a run of
    // one point between them. It must write exactly what the design to edit writes.
    // A thread for every block: a block without one would take a random colour.
    std::string csv;
    for (int t = 0; t <= 4200; ++t) {
        char color[8];
        std::snprintf(color, sizeof color, "%06x", (t * 2654435761u) & 0xffffffu);
        csv += "$," + std::to_string(t) + ",#" + color + ",Thread\n";
    }
    int index = 0;
    auto record = [&](const char* command, int x, int y) {
        csv +=
            "*," + std::to_string(index++) + "," + command + "," + std::to_string(x) + "," + std::to_string(y) + "\n";
    };
    for (int r = 0; r < 4500; ++r) {
        record("STITCH", (r % 90) * 40, (r / 90) * 40);
        record("STITCH", (r % 90) * 40 + 25, (r / 90) * 40 + 9);
        if (r % 1000 == 999) record("STOP", 0, 0);
        record("TRIM", 0, 0);
        if (r == 2000) record("STITCH", 7, 7), record("TRIM", 7, 7);
    }
    for (int b = 0; b < 4200; ++b) {
        record("COLOR_CHANGE", 0, 0);
        record("STITCH", (b % 90) * 40, 2000 + (b / 90) * 40);
        record("STITCH", (b % 90) * 40 + 9, 2000 + (b / 90) * 40 + 30);
        record(b % 700 == 3 ? "STOP" : "TRIM", 0, 0);
    }
    record("END", 0, 0);
    TempDir dir("import");
    const std::string path = dir.write("design.csv", csv);
    for (const char* mode : {"symbols", "params"}) {
        seed_command_placement(5);
        const std::string edited = generate_stitch_plan(path, mode, ImportedDesign::to_edit)->to_string();
        seed_command_placement(5);
        auto written = generate_stitch_plan(path, mode, ImportedDesign::to_write);
        std::string pieced;
        written->write_to([&](std::string_view piece) { pieced.append(piece); });
        // Where they part, rather than two documents of megabytes.
        const auto apart = std::mismatch(pieced.begin(), pieced.end(), edited.begin(), edited.end());
        EXPECT_TRUE(apart.first == pieced.end() && apart.second == edited.end())
            << mode << ": apart after " << (apart.first - pieced.begin()) << " of " << pieced.size() << " and "
            << edited.size() << " bytes: ..." << std::string(apart.first, std::min(apart.first + 200, pieced.end()));
        std::size_t symbols = 0;
        for (std::size_t at = edited.find("<use "); at != std::string::npos; at = edited.find("<use ", at + 1))
            ++symbols;
        if (std::string(mode) == "symbols") {
            EXPECT_GE(symbols, 8700u);
        }
    }
}

TEST(GenerateStitchPlan, ARunLongerThanADrawnPathMayBeOpensAsPathsThatJoin) {
    // A drawn path of more than a million nodes is refused as more than one object can sew; the
    // file's run of 1,000,001 stitches is no such path. It is drawn as paths of at most a
    // million points, each beginning where the one before ends, and only the last carries the
    // trim that ends the run; each reads as an object that can be sewn again.
    TempDir dir("import");
    const std::string path = dir.file("long.dst");
    tormelay::EmbPattern long_run = crafted::design({crafted::rows(1'000'001)});
    tormelay::write(long_run, path);
    Messages messages;
    const auto document = generate_stitch_plan(path, "symbols");
    EXPECT_EQ(messages.text(), "");
    std::vector<host::Node> paths;
    std::vector<std::string> symbols;
    for (host::Node node : document->root().descendants()) {
        if (node.local_name() != "path") continue;
        if (node.has("korvanell:stroke_method")) paths.push_back(node);
        if (node.has("inkscape:connection-end")) symbols.push_back(node.get("inkscape:connection-end", ""));
    }
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(symbols, std::vector<std::string>{"#" + paths[1].get("id", "")});
    const Stroke first(paths[0]), second(paths[1]);
    const std::vector<Point> a = first.as_multi_line_string().parts().at(0).coords();
    const std::vector<Point> b = second.as_multi_line_string().parts().at(0).coords();
    EXPECT_EQ(a.size(), 1'000'000u);
    EXPECT_EQ(b.size(), 2u);
    EXPECT_EQ(a.back(), b.front());
}

TEST(GenerateStitchPlan, FilesThatCannotBeOpened) {
    TempDir dir("import");
    const std::string empty = dir.write("empty.csv", "$,0,#ff0000\n");
    const std::string unknown = dir.write("design.abc", "whatever");
    const std::string folder = dir.file("folder.csv");
    fs::create_directories(folder);
    struct Case {
        std::string path;
        std::string message;
    } cases[] = {
        {dir.file("missing.csv"),
         "File does not exist and cannot be opened. Please correct the file path and try again.\r" +
             dir.file("missing.csv") + "\n"},
        {folder,
         "File does not exist and cannot be opened. Please correct the file path and try again.\r" + folder + "\n"},
        {unknown, ""},
        {empty, ""},
    };
    for (const auto& c : cases) {
        Messages messages;
        EXPECT_EQ(exit_status([&] { generate_stitch_plan(c.path); }), 1) << c.path;
        if (!c.message.empty()) {
            EXPECT_EQ(messages.text(), c.message);
        }
        EXPECT_FALSE(messages.text().empty()) << c.path;
    }
}

}  // namespace korvanell
