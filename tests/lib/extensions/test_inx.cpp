#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/extensions/base.h"
#include "lib/extensions/inx.h"
#include "lib/extensions/registry.h"
#include "toolkit/color.h"
#include "toolkit/number_text.h"

using namespace korvanell;

namespace {

struct Plain {
    void run(std::vector<std::string>) {}
};
struct DevelopmentTool {
    static constexpr bool DEVELOPMENT_ONLY = true;
    void run(std::vector<std::string>) {}
};

tormelay::FormatEntry format(std::string_view extension) {
    auto f = tormelay::find_format(extension);
    EXPECT_TRUE(f) << extension;
    return f ? *f : tormelay::FormatEntry();
}

std::optional<host::Node> child(const host::Node& node, std::string_view local_name) {
    for (const host::Node& c : node.children())
        if (c.local_name() == local_name) return c;
    return std::nullopt;
}

// The hidden parameters of a description, in order, as name=value.
std::vector<std::string> params(const host::Node& root) {
    std::vector<std::string> out;
    for (const host::Node& c : root.children()) {
        if (c.local_name() != "param") continue;
        EXPECT_EQ(c.get("gui-hidden", ""), "true");
        out.push_back(c.get("name", "") + "=" + c.text());
    }
    return out;
}

// A command with one option of every kind the dialog shows, a page option and an option of its
// window.
struct Knobs {
    Knobs() {
        using host::OptionType;
        arg_parser.add_option("notebook", OptionType::String, std::string());
        arg_parser.add_option("keep", OptionType::Bool, true, {.label = "Keep originals"});
        arg_parser.add_option("repeats", OptionType::Int, 3LL, {.label = "Repeats", .min = 1, .max = 20});
        arg_parser.add_option("stitch-length", OptionType::Float, 2.5,
                              {.label = "Stitch length (mm)",
                               .description = "Longer & <faster>",
                               .min = 0.1,
                               .max = 100,
                               .precision = 2});
        arg_parser.add_option("shade", OptionType::Color, std::string("#990000"), {.label = "Colour"});
        arg_parser.add_option("name", OptionType::String, std::string("a \"b\""), {.label = "Name"});
        arg_parser.add_option("connect", OptionType::String, std::string("all"),
                              {.label = "Connect", .choices = {{"all", "All"}, {"layer", "Within a layer"}}});
        arg_parser.add_option("font", OptionType::String, std::string());
    }
    void run(std::vector<std::string>) {}
    host::OptionParser arg_parser;
};
struct KnobsInAWindow : Knobs {
    static constexpr bool OPENS_WINDOW = true;
};
// A command whose result is a file of its own.
struct Bundle {
    static constexpr host::FileType FILE_TYPE{".zip", "application/zip", "Bundle & <more>"};
    void run(std::vector<std::string>) {}
};

const std::vector<CommandEntry> kRegistry = {
    command_entry<Plain>("Input"),
    command_entry<Plain>("Output"),
    command_entry<Plain>("FillToSatin", "Tools > Satin", "Fill to Satin & <more>"),
    command_entry<DevelopmentTool>("SewStackEditor"),
    command_entry<Bundle>("Zip"),
};

}  // namespace

TEST(Inx, SavesForWritersOpensForReadersAndAMenuEntryForEveryOtherCommand) {
    // dst is read and written, dat only read, txt only written, and one format neither.
    tormelay::FormatEntry neither = format("vp3");
    neither.reader = nullptr;
    neither.writer = nullptr;
    const std::vector<tormelay::FormatEntry> formats = {format("dst"), format("dat"), format("txt"), neither};
    std::vector<std::string> names;
    for (const auto& f : inx_files("bin/korvanell", kRegistry, formats)) names.push_back(f.file_name);
    EXPECT_EQ(names, (std::vector<std::string>{"korvanell-output-dst.inx", "korvanell-output-txt.inx",
                                               "korvanell-input-dst.inx", "korvanell-input-dat.inx",
                                               "korvanell-fill_to_satin.inx", "korvanell-zip.inx"}));

    // Without the save command there is nothing to save through.
    const std::vector<CommandEntry> no_output = {command_entry<Plain>("Input")};
    names.clear();
    for (const auto& f : inx_files("bin/korvanell", no_output, formats)) names.push_back(f.file_name);
    EXPECT_EQ(names, (std::vector<std::string>{"korvanell-input-dst.inx", "korvanell-input-dat.inx"}));
}

TEST(Inx, EachDescriptionRunsTheProgramWithItsCommandAndFormat) {
    tormelay::FormatEntry odd = format("dst");
    odd.description = "Bits & <Volts>";
    const auto files = inx_files("bin/korvanell", kRegistry, {odd});
    ASSERT_EQ(files.size(), 4u);

    struct Expected {
        std::string id, kind, params;
    };
    const std::vector<Expected> expected = {
        {"org.korvanell.output.dst", "output", "extension=output format=dst "},
        {"org.korvanell.input.dst", "input", "extension=input "},
        {"org.korvanell.fill_to_satin", "effect", "extension=fill_to_satin "},
        {"org.korvanell.zip", "output", "extension=zip "},
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto doc = host::Document::parse(files[i].text);
        const host::Node root = doc->root();
        EXPECT_EQ(root.local_name(), "inkscape-extension");
        ASSERT_TRUE(child(root, "id"));
        EXPECT_EQ(child(root, "id")->text(), expected[i].id);
        std::string joined;
        for (const auto& p : params(root)) joined += p + " ";
        EXPECT_EQ(joined, expected[i].params) << expected[i].id;
        const auto command = child(*child(root, "script"), "command");
        ASSERT_TRUE(command);
        EXPECT_EQ(command->get("location", ""), "inx");
        EXPECT_EQ(command->text(), "bin/korvanell");
        ASSERT_TRUE(child(root, expected[i].kind)) << expected[i].id;
    }
    const auto output = host::Document::parse(files[0].text);
    const host::Node save = *child(output->root(), "output");
    EXPECT_EQ(child(save, "extension")->text(), ".dst");
    EXPECT_EQ(child(save, "mimetype")->text(), "application/x-dst");
    EXPECT_EQ(child(save, "filetypename")->text(), "Korvanell: Bits & <Volts> (*.dst)");
    EXPECT_EQ(child(save, "dataloss")->text(), "true");

    // A menu command stands under its title in its submenu of Korvanell, one element a step.
    const auto effect = host::Document::parse(files[2].text);
    EXPECT_EQ(child(effect->root(), "name")->text(), "Fill to Satin & <more>");
    std::vector<std::string> path;
    for (auto step = child(*child(*child(effect->root(), "effect"), "effects-menu"), "submenu"); step;
         step = child(*step, "submenu"))
        path.push_back(step->get("name", ""));
    EXPECT_EQ(path, (std::vector<std::string>{"Korvanell", "Tools", "Satin"}));

    // A command that writes a file of its own is a file type of the save dialog, never a menu
    // entry: the editor would read its bytes back as a drawing.
    const auto bundle = host::Document::parse(files[3].text);
    EXPECT_FALSE(child(bundle->root(), "effect"));
    const host::Node saved = *child(bundle->root(), "output");
    EXPECT_EQ(child(saved, "extension")->text(), ".zip");
    EXPECT_EQ(child(saved, "mimetype")->text(), "application/zip");
    EXPECT_EQ(child(saved, "filetypename")->text(), "Korvanell: Bundle & <more> (*.zip)");
    EXPECT_EQ(child(saved, "dataloss")->text(), "true");
}

// A command at the top of the menu stands in Korvanell itself; one without a title has no
// name a message could send its user to, and the descriptions are not made.
TEST(Inx, AMenuCommandStandsWhereTheRegistryPlacesItOrIsRefused) {
    const auto files = inx_files("bin/korvanell", {command_entry<Plain>("FillToSatin", "", "Fill to Satin")}, {});
    ASSERT_EQ(files.size(), 1u);
    const auto doc = host::Document::parse(files[0].text);
    const host::Node menu = *child(*child(doc->root(), "effect"), "effects-menu");
    const host::Node korvanell = *child(menu, "submenu");
    EXPECT_EQ(korvanell.get("name", ""), "Korvanell");
    EXPECT_FALSE(child(korvanell, "submenu"));

    EXPECT_THROW(inx_files("bin/korvanell", {command_entry<Plain>("FillToSatin")}, {}), std::invalid_argument);
    EXPECT_THROW(inx_files("bin/korvanell", {command_entry<Plain>("FillToSatin", "Tools: Satin")}, {}),
                 std::invalid_argument);
    // Commands that are no menu entries need no place.
    EXPECT_NO_THROW(inx_files("bin/korvanell", {command_entry<Bundle>("Zip"), command_entry<Plain>("Input")}, {}));
}

TEST(Inx, LabelledOptionsBecomeTypedParametersAndAWindowsCommandShowsNone) {
    const std::vector<CommandEntry> registry = {command_entry<Knobs>("Knobs", "", "Knobs"),
                                                command_entry<KnobsInAWindow>("KnobsInAWindow", "", "Knobs")};
    const auto files = inx_files("bin/korvanell", registry, {});
    ASSERT_EQ(files.size(), 2u);
    const std::string text = files[0].text;
    for (const char* expected : {
             R"~(<param name="extension" type="string" gui-hidden="true">knobs</param>)~",
             R"~(<param name="keep" type="bool" gui-text="Keep originals">true</param>)~",
             R"~(<param name="repeats" type="int" min="1" max="20" gui-text="Repeats">3</param>)~",
             R"~(<param name="stitch-length" type="float" min="0.1" max="100" precision="2" )~"
             R"~(gui-text="Stitch length (mm)" gui-description="Longer &amp; &lt;faster&gt;">2.5</param>)~",
             // The colour widget's RGBA number: 0x990000ff.
             R"~(<param name="shade" type="color" appearance="colorbutton" gui-text="Colour">2566914303</param>)~",
             R"~(<param name="name" type="string" gui-text="Name">a &quot;b&quot;</param>)~",
             "<param name=\"connect\" type=\"optiongroup\" appearance=\"combo\" gui-text=\"Connect\">\n"
             "    <option value=\"all\">All</option>\n    <option value=\"layer\">Within a layer</option>\n"
             "  </param>",
         }) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin\n" << text;
    }
    EXPECT_EQ(text.find("notebook"), std::string::npos);
    EXPECT_EQ(text.find("\"font\""), std::string::npos);
    EXPECT_NE(host::Document::parse(text), nullptr);

    EXPECT_EQ(files[1].text.find("<param name=\"keep\""), std::string::npos);
    EXPECT_NE(files[1].text.find(
                  R"~(<param name="extension" type="string" gui-hidden="true">knobs_in_a_window</param>)~"),
              std::string::npos);
}

namespace {

// A command whose dialog has pages, with an option above them and a page it comes back to.
struct Paged {
    Paged() {
        using host::OptionType;
        arg_parser.add_option("notebook", OptionType::String, std::string());
        arg_parser.add_option("name", OptionType::String, std::string(), {.label = "Name"});
        arg_parser.page("Embroidery formats");
        arg_parser.add_option("format-dst", OptionType::Bool, false, {.label = "DST"});
        arg_parser.add_option("format-pes", OptionType::Bool, false, {.label = "PES"});
        arg_parser.add_option("hidden", OptionType::String, std::string());
        arg_parser.page("Repeats & spacing");
        arg_parser.add_option("repeats", OptionType::Int, 1LL, {.label = "Repeats", .min = 1, .max = 9});
        arg_parser.add_option("format-jef", OptionType::Bool, false, {.label = "JEF", .page = "Embroidery formats"});
    }
    void run(std::vector<std::string>) {}
    host::OptionParser arg_parser;
};

// The names of the parameters among the children of `node`, in order.
std::vector<std::string> param_names(const host::Node& node) {
    std::vector<std::string> out;
    for (const host::Node& c : node.children())
        if (c.local_name() == "param") out.push_back(c.get("name", ""));
    return out;
}

}  // namespace

// A tall dialog gets pages: the options above them first, then one notebook whose pages come in
// the order of their first option, each holding its options in the order they were declared.
TEST(Inx, OptionsThatNamePagesStandOnThosePagesOfOneNotebook) {
    const auto files = inx_files("bin/korvanell", {command_entry<Paged>("Paged", "", "Paged")}, {});
    ASSERT_EQ(files.size(), 1u);
    const auto doc = host::Document::parse(files[0].text);
    ASSERT_TRUE(doc);
    const host::Node root = doc->root();
    EXPECT_EQ(param_names(root), (std::vector<std::string>{"extension", "name", "notebook"}));
    std::optional<host::Node> notebook;
    for (const host::Node& c : root.children())
        if (c.get("name", "") == "notebook") notebook = c;
    ASSERT_TRUE(notebook);
    EXPECT_EQ(notebook->get("type", ""), "notebook");
    std::vector<std::string> pages;
    std::vector<std::vector<std::string>> params;
    for (const host::Node& page : notebook->children()) {
        if (page.local_name() != "page") continue;
        pages.push_back(page.get("name", "") + "|" + page.get("gui-text", ""));
        params.push_back(param_names(page));
    }
    EXPECT_EQ(pages,
              (std::vector<std::string>{"embroidery_formats|Embroidery formats", "repeats_spacing|Repeats & spacing"}));
    EXPECT_EQ(params, (std::vector<std::vector<std::string>>{{"format-dst", "format-pes", "format-jef"}, {"repeats"}}));
}

namespace {

// Dialog pages: the editor passes the page the user was on, which no command reads.
bool is_page_option(std::string_view name) {
    return name == "notebook" || name == "tabs" || name == "tab" || name == "options" || name == "info";
}

// Options that a command declares but no user sets in its dialog, with why.
const std::set<std::pair<std::string_view, std::string_view>> kUnshownOptions = {
    // Lettering, stroke, inspection and palette commands.
    // The base class declares it for the commands that place object commands; auto-run places none.
    {"auto_run", "command_position"},
    // Pages of the dialog, which the editor passes under these names.
    {"select_elements", "stitch-type"},
    {"palette_to_text", "notebook:options"},
    // Fill, export, cleanup, edit, satin, symbols, settings and print commands.
    // Where object commands go on their object: every command that places symbols declares it,
    // but only object_commands reads it.
    {"layer_commands", "command_position"},
    {"global_commands", "command_position"},
    {"auto_satin", "command_position"},
};

std::string declared_type(const host::OptionDeclaration& option) {
    if (!option.gui.choices.empty()) return "optiongroup";
    switch (option.type) {
        case host::OptionType::Bool: return "bool";
        case host::OptionType::Int: return "int";
        case host::OptionType::Float: return "float";
        case host::OptionType::Color: return "color";
        case host::OptionType::String: return "string";
    }
    return {};
}

}  // namespace

// The dialog the editor shows before a command is made from the options the command declares:
// every option a user sets appears with its type, range and the command's own default, so that
// running the command from the menu without touching anything runs it as its defaults would.
TEST(Inx, EveryCommandsDialogShowsExactlyTheOptionsItsUserSets) {
    const std::vector<tormelay::FormatEntry> no_formats;
    std::map<std::string, std::string> text_of;
    for (const auto& f : inx_files("bin/korvanell", extensions(), no_formats)) text_of[f.file_name] = f.text;

    for (const CommandEntry& entry : extensions()) {
        const std::string command = command_name_of(entry.class_name);
        if (entry.development_only || command == OUTPUT_COMMAND || command == INPUT_COMMAND) continue;
        SCOPED_TRACE(command);
        const auto file = text_of.find("korvanell-" + command + ".inx");
        ASSERT_NE(file, text_of.end());
        const auto doc = host::Document::parse(file->second);

        struct Shown {
            std::string name, type, value;
            bool operator==(const Shown&) const = default;
        };
        std::vector<Shown> shown;
        std::vector<host::Node> params;
        for (const host::Node& p : doc->root().children()) {
            if (p.local_name() != "param" || p.get("gui-hidden", "") == "true") continue;
            if (p.get("type", "") != "notebook") {
                params.push_back(p);
                continue;
            }
            // The page the dialog showed comes back under the option every command ignores.
            EXPECT_EQ(p.get("name", ""), PAGE_OPTION);
            for (const host::Node& page : p.children()) {
                EXPECT_EQ(page.local_name(), "page");
                EXPECT_FALSE(page.get("gui-text", "").empty());
                for (const host::Node& q : page.children()) params.push_back(q);
            }
        }
        for (const host::Node& p : params) {
            EXPECT_FALSE(p.get("gui-text", "").empty()) << p.get("name", "");
            std::string value = p.text();
            if (p.get("type", "") == "optiongroup")
                value = child(p, "option") ? child(p, "option")->get("value", "") : "";
            shown.push_back({p.get("name", ""), p.get("type", ""), value});
        }

        const std::vector<host::OptionDeclaration> options =
            entry.options ? entry.options() : std::vector<host::OptionDeclaration>{};
        std::vector<Shown> expected;
        std::vector<std::string> page_of;
        for (const host::OptionDeclaration& option : options) {
            if (option.gui.label.empty()) {
                EXPECT_TRUE(entry.opens_window || is_page_option(option.name) ||
                            kUnshownOptions.contains({command, option.name}))
                    << "--" << option.name << " has no label, so the editor never passes it";
                continue;
            }
            if (entry.opens_window) continue;
            const host::OptionGui& gui = option.gui;
            std::string value;
            if (const bool* b = std::get_if<bool>(&option.default_value)) value = *b ? "true" : "false";
            if (const long long* i = std::get_if<long long>(&option.default_value)) {
                value = std::to_string(*i);
                if (gui.choices.empty()) {
                    EXPECT_LT(gui.min, gui.max) << option.name;
                    EXPECT_TRUE(gui.min <= *i && *i <= gui.max) << option.name;
                }
            }
            if (const double* d = std::get_if<double>(&option.default_value)) {
                value = toolkit::shortest_text(*d);
                EXPECT_LT(gui.min, gui.max) << option.name;
                EXPECT_TRUE(gui.min <= *d && *d <= gui.max) << option.name;
                // The dialog rounds to its places: the default must survive that.
                const double scale = std::pow(10.0, gui.precision);
                EXPECT_NEAR(std::round(*d * scale) / scale, *d, 1e-12) << option.name << " needs more places";
            }
            if (const std::string* s = std::get_if<std::string>(&option.default_value)) value = *s;
            if (option.type == host::OptionType::Color) {
                const auto color = toolkit::Rgb::try_parse(value);
                ASSERT_TRUE(color) << option.name;
                value = std::to_string((static_cast<std::uint64_t>(color->to_rgb24()) << 8) | 0xffu);
            }
            std::set<std::string> values;
            for (const auto& [choice, label] : gui.choices) {
                EXPECT_TRUE(values.insert(choice).second) << option.name << " offers " << choice << " twice";
                EXPECT_FALSE(label.empty()) << option.name;
            }
            // The dialog starts on the first choice.
            if (!gui.choices.empty()) {
                EXPECT_EQ(gui.choices.front().first, value) << option.name;
            }
            expected.push_back({option.name, declared_type(option), value});
            page_of.push_back(gui.page);
        }
        // The dialog shows the options above the pages first, then page by page.
        std::vector<Shown> in_dialog_order;
        std::vector<std::string> pages = {""};
        for (const std::string& page : page_of)
            if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
        for (const std::string& page : pages)
            for (std::size_t i = 0; i < expected.size(); ++i)
                if (page_of[i] == page) in_dialog_order.push_back(expected[i]);
        EXPECT_EQ(shown, in_dialog_order);
        // The editor passes the page that was showing: the command declares the option, so that
        // it is read and ignored like the other pages.
        if (pages.size() > 1) {
            EXPECT_TRUE(std::any_of(options.begin(), options.end(),
                                    [](const auto& option) { return option.name == PAGE_OPTION; }));
        }
        if (entry.opens_window) {
            EXPECT_TRUE(shown.empty());
        }
    }
}
