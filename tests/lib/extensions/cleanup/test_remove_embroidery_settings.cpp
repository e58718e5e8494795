// Remove embroidery settings: parameters by name ending, command symbols by command, and the
// document settings of the metadata.

#include <gtest/gtest.h>

#include "lib/extensions/cleanup/remove_embroidery_settings.h"
#include "lib/extensions/utils/korvanell_attributes.h"
#include "tests/lib/extensions/command_support.h"

namespace korvanell {
namespace {

using test::run_command;
using test::SVG_HEAD;

// The connector starts at the symbol and ends at the target, and this link is what ties a command
// to an object. The number n keeps the ids of several groups apart, so tests can name the group,
// the connector or the symbol.
std::string command_group(const std::string& n, const std::string& command, const std::string& target) {
    return "<g id='command_group" + n + "'><path id='command_connector" + n +
           "' d='M 0,0 L 5,5' inkscape:connection-start='#command_use" + n + "' inkscape:connection-end='#" + target +
           "'/><use id='command_use" + n + "' xlink:href='#korvanell_" + command + "' x='0' y='0'/></g>";
}

// Two paths with parameters, a trim and a stop on p, a trim on q, a layer command, a global
// command in a layer of its own and a page grid group that carries no command.
std::string design(const std::string& metadata_extra = {}) {
    // The path p has six parameters: three end in "angle", two belong to commands, and repeats is
    // neither. The tests below count on these numbers, so a new parameter here changes their
    // results.
    return std::string(SVG_HEAD) +
           "><metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version>"
           "<korvanell:collapse_len_mm>3</korvanell:collapse_len_mm>" +
           metadata_extra +
           "</metadata><defs><symbol id='korvanell_trim'><path d='M 0,0 h 1'/></symbol>"
           "<symbol id='korvanell_stop'><path d='M 0,0 h 1'/></symbol>"
           "<symbol id='korvanell_ignore_layer'><path d='M 0,0 h 1'/></symbol>"
           "<symbol id='korvanell_stop_position'><path d='M 0,0 h 1'/></symbol></defs>"
           "<g id='layer' inkscape:groupmode='layer'>"
           "<path id='p' d='M 0,0 h 40 v 40 Z' style='fill:#f00' korvanell:angle='30' "
           "korvanell:fill_underlay_angle='0 90' korvanell:meander_angle='5' korvanell:trim_after='true' "
           "korvanell:stop_after='true' korvanell:repeats='2'/>" +
           command_group("1", "trim", "p") + command_group("2", "stop", "p") +
           "<path id='q' d='M 50,0 h 40' style='stroke:#000;fill:none' korvanell:trim_after='true'/>" +
           command_group("3", "trim", "q") +
           "<use id='ignore' xlink:href='#korvanell_ignore_layer'/>"
           "<g id='grid' inkscape:label='Cross stitch grid'><path id='gridline' d='M 0,0 h 1'/></g></g>"
           "<g id='frame' inkscape:groupmode='layer'><use id='stoppos' xlink:href='#korvanell_stop_position'/></g>"
           "</svg>";
}

// The order of the attributes is kept, and the comparisons below depend on it.
std::vector<std::string> names(const host::Node& node) {
    std::vector<std::string> out;
    for (const auto& [name, value] : get_korvanell_attributes(node)) out.push_back(name);
    return out;
}

TEST(RemoveEmbroiderySettings, ParametersGoByNameEnding) {
    // The ending "angle" matches angle, fill_underlay_angle and meander_angle, so three of the six
    // parameters go.
    auto angle = run_command<RemoveEmbroiderySettings>(design(), {"--del_params=angle"});
    EXPECT_EQ(names(angle.node("p")),
              (std::vector<std::string>{"korvanell:trim_after", "korvanell:stop_after", "korvanell:repeats"}));
    // With a selection the parameters of q go and p keeps its six, even though the option says
    // "all".
    auto all = run_command<RemoveEmbroiderySettings>(design(), {"-p", "all", "--id=q"});
    EXPECT_TRUE(names(all.node("q")).empty());
    EXPECT_EQ(names(all.node("p")).size(), 6u);
    // Without the option the parameters stay.
    auto none = run_command<RemoveEmbroiderySettings>(design(), {});
    EXPECT_EQ(names(none.node("p")).size(), 6u);
}

TEST(RemoveEmbroiderySettings, AllCommandsOfTheDocument) {
    auto ran = run_command<RemoveEmbroiderySettings>(design(), {"--del_commands=all"});
    // The symbol definitions go along with the commands that use them when the whole document is
    // processed.
    for (const char* gone : {"command_group1", "command_group2", "command_group3", "command_connector1", "ignore",
                             "stoppos", "korvanell_trim", "korvanell_stop", "korvanell_stop_position"})
        EXPECT_FALSE(ran.node(gone)) << gone;
    // The frame layer is left without content but stays, since layers are not commands. The grid
    // group stays because nothing in it refers to a command symbol.
    for (const char* kept : {"grid", "gridline", "frame", "p", "q"}) EXPECT_TRUE(ran.node(kept)) << kept;
    // A trim or stop can also be set as a parameter of the object, so these go with the commands.
    // The repeats parameter has nothing to do with commands and stays.
    EXPECT_FALSE(ran.node("p").has("korvanell:trim_after"));
    EXPECT_FALSE(ran.node("p").has("korvanell:stop_after"));
    EXPECT_FALSE(ran.node("q").has("korvanell:trim_after"));
    EXPECT_TRUE(ran.node("p").has("korvanell:repeats"));
}

TEST(RemoveEmbroiderySettings, OneCommandOfTheDocument) {
    // Names have to match in full: "stop" must not take "stop_position" with it, although one
    // begins with the other. The kept lists hold such near misses.
    const struct {
        const char* command;
        std::vector<const char*> gone;
        std::vector<const char*> kept;
    } cases[] = {
        {"trim",
         {"command_group1", "command_group3", "korvanell_trim"},
         {"command_group2", "korvanell_stop", "stoppos", "frame", "ignore"}},
        {"stop",
         {"command_group2", "korvanell_stop"},
         {"command_group1", "command_group3", "stoppos", "frame", "korvanell_stop_position"}},
        {"ignore_layer", {"ignore", "korvanell_ignore_layer"}, {"command_group1", "layer"}},
        {"stop_position", {"stoppos", "korvanell_stop_position"}, {"frame", "command_group2"}},
    };
    for (const auto& c : cases) {
        // Each run parses the design afresh, so no case sees what another has removed.
        auto ran = run_command<RemoveEmbroiderySettings>(design(), {std::string("--del_commands=") + c.command});
        for (const char* id : c.gone) EXPECT_FALSE(ran.node(id)) << c.command << ": " << id;
        for (const char* id : c.kept) EXPECT_TRUE(ran.node(id)) << c.command << ": " << id;
    }
    auto stop = run_command<RemoveEmbroiderySettings>(design(), {"--del_commands=stop"});
    // Of the command parameters, the one that belongs to the named command goes and the other
    // stays.
    EXPECT_FALSE(stop.node("p").has("korvanell:stop_after"));
    EXPECT_TRUE(stop.node("p").has("korvanell:trim_after"));
}

TEST(RemoveEmbroiderySettings, CommandsOfTheSelection) {
    // The commands of a selected object, by name; a selected symbol takes its group along.
    auto trim = run_command<RemoveEmbroiderySettings>(design(), {"--del_commands=trim", "--id=p"});
    // Selecting p reaches the trim connected to it. Its stop has another name and the trim of q
    // another target, so both stay.
    EXPECT_FALSE(trim.node("command_group1"));
    EXPECT_TRUE(trim.node("command_group2"));
    EXPECT_TRUE(trim.node("command_group3"));
    // The definition has to stay, as the trim of q still refers to it.
    EXPECT_TRUE(trim.node("korvanell_trim"));
    EXPECT_TRUE(trim.node("q").has("korvanell:trim_after"));

    auto symbol =
        run_command<RemoveEmbroiderySettings>(design(), {"--del_commands=all", "--id=command_use3", "--id=ignore"});
    // The selected symbol is inside a group with its connector, and the whole group goes. The
    // layer command has no group or connector and is removed by itself.
    EXPECT_FALSE(symbol.node("command_group3"));
    EXPECT_FALSE(symbol.node("ignore"));
    EXPECT_TRUE(symbol.node("command_group1"));

    // The name filter applies to selected symbols as well: this one is a trim, so asking for stops
    // leaves it alone.
    auto other = run_command<RemoveEmbroiderySettings>(design(), {"--del_commands=stop", "--id=command_use3"});
    EXPECT_TRUE(other.node("command_group3"));

    // A selected layer: every command inside it, once, and nothing outside it.
    auto layer = run_command<RemoveEmbroiderySettings>(design(), {"--del_commands=all", "--id=layer"});
    for (const char* gone : {"command_group1", "command_group2", "command_group3", "ignore"})
        EXPECT_FALSE(layer.node(gone)) << gone;
    // With a selection the definition stays even when no trim is left in the document. The stop
    // position is in the other layer and so out of reach.
    for (const char* kept : {"stoppos", "korvanell_trim", "grid", "p", "q"}) EXPECT_TRUE(layer.node(kept)) << kept;
}

TEST(RemoveEmbroiderySettings, DocumentSettingsGoButTheVersionStays) {
    auto ran = run_command<RemoveEmbroiderySettings>(
        design("<korvanell:print_settings>{}</korvanell:print_settings><other>kept</other>"), {"--del_print=true"});
    const auto entries = ran.doc().xpath("//svg:metadata/*");
    // Of the four entries, the collapse length and the print settings go. The foreign entry shows
    // that just the extension's own settings are cleared.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].local_name(), "korvanell_svg_version");
    EXPECT_EQ(entries[1].local_name(), "other");
}

}  // namespace
}  // namespace korvanell
