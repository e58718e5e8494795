#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/extensions/inx.h"
#include "lib/extensions/registry.h"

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

const std::vector<CommandEntry> kRegistry = {
    command_entry<Plain>("Input"),
    command_entry<Plain>("Output"),
    command_entry<Plain>("FillToSatin"),
    command_entry<DevelopmentTool>("SewStackEditor"),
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
                                               "korvanell-fill_to_satin.inx"}));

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
    ASSERT_EQ(files.size(), 3u);

    struct Expected {
        std::string id, kind, params;
    };
    const std::vector<Expected> expected = {
        {"org.korvanell.output.dst", "output", "extension=output format=dst "},
        {"org.korvanell.input.dst", "input", "extension=input "},
        {"org.korvanell.fill_to_satin", "effect", "extension=fill_to_satin "},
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

    const auto effect = host::Document::parse(files[2].text);
    EXPECT_EQ(child(effect->root(), "name")->text(), "Fill To Satin");
    const host::Node menu = *child(*child(effect->root(), "effect"), "effects-menu");
    EXPECT_EQ(child(menu, "submenu")->get("name", ""), "Korvanell");
}
