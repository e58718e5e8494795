// The places in the editor's menu that the program's messages send users to. Messages name them
// as "Extensions > Korvanell > Troubleshoot > Troubleshoot Objects..."; the menu is what the
// extension descriptions make of it. Both are read as the user meets them: the menu from the
// generated descriptions, with the "..." that the editor adds to the title of every command
// that shows a dialog, and the messages from every string of the program's sources.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/document.h"
#include "lib/extensions/base.h"
#include "lib/extensions/inx.h"
#include "lib/extensions/registry.h"

using namespace korvanell;
namespace fs = std::filesystem;

namespace menu_places_test {

// One submenu as the editor shows it: its submenus and the titles of its entries.
struct Menu {
    std::map<std::string, Menu> submenus;
    std::multiset<std::string> entries;
};

std::optional<host::Node> first_child(const host::Node& node, std::string_view local_name) {
    for (const host::Node& c : node.children())
        if (c.local_name() == local_name) return c;
    return std::nullopt;
}

// Extensions > Korvanell as the editor builds it from the descriptions.
Menu menu_of(const std::vector<InxFile>& files) {
    Menu extensions;
    for (const InxFile& file : files) {
        const auto doc = host::Document::parse(file.text);
        EXPECT_TRUE(doc) << file.file_name;
        if (!doc) continue;
        const host::Node root = doc->root();
        const auto effect = first_child(root, "effect");
        if (!effect) continue;
        std::string title = first_child(root, "name")->text();
        // The editor's own rule: a command with a parameter to show opens a dialog first, and
        // its title gets "...".
        for (const host::Node& p : root.children())
            if (p.local_name() == "param" && p.get("gui-hidden", "") != "true") {
                title += "...";
                break;
            }
        Menu* menu = &extensions;
        auto step = first_child(*first_child(*effect, "effects-menu"), "submenu");
        for (; step; step = first_child(*step, "submenu")) menu = &menu->submenus[step->get("name", "")];
        menu->entries.insert(title);
    }
    return extensions;
}

bool continues_word(const std::string& text, std::size_t at) {
    return at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_');
}

// Where `text` (from just after "Extensions > Korvanell") leads in `menu`: empty when it names a
// submenu or an entry of it that is there, else what the user does not find.
std::string missing_place(const Menu& root, const std::string& text) {
    const Menu* menu = &root;
    std::string path = std::string(MENU_ROOT);
    std::size_t at = 0;
    while (text.compare(at, MENU_SEPARATOR.size(), MENU_SEPARATOR) == 0) {
        at += MENU_SEPARATOR.size();
        // The longest name of the submenu that the text goes on with, as a whole word.
        std::string best;
        bool best_is_menu = false;
        auto consider = [&](const std::string& name, bool is_menu) {
            if (text.compare(at, name.size(), name) != 0 || continues_word(text, at + name.size())) return;
            // An entry without a dialog is not named with the dots of one.
            if (!is_menu && !name.ends_with("...") && text.compare(at + name.size(), 3, "...") == 0) return;
            if (name.size() > best.size() ||
                (name.size() == best.size() && is_menu &&
                 text.compare(at + name.size(), MENU_SEPARATOR.size(), MENU_SEPARATOR) == 0)) {
                best = name;
                best_is_menu = is_menu;
            }
        };
        for (const auto& [name, submenu] : menu->submenus) consider(name, true);
        for (const std::string& name : menu->entries) consider(name, false);
        if (best.empty()) return path + " has nothing named as in: " + text.substr(at);
        path += std::string(MENU_SEPARATOR) + best;
        at += best.size();
        if (!best_is_menu) {
            if (text.compare(at, MENU_SEPARATOR.size(), MENU_SEPARATOR) == 0) return path + " is no submenu";
            return {};
        }
        menu = &menu->submenus.at(best);
    }
    return {};
}

// The string literals of a C++ source, adjacent ones joined as the compiler joins them, with
// the escapes of the messages resolved.
std::vector<std::string> string_literals(const std::string& source) {
    std::vector<std::string> out;
    bool joining = false;  // only blanks and comments since the last literal ended
    for (std::size_t i = 0; i < source.size();) {
        const char c = source[i];
        if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
            if (i == std::string::npos) break;
            continue;
        }
        if (source.compare(i, 2, "/*") == 0) {
            i = source.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '\'') {
            // A character literal, which may be a quote.
            for (++i; i < source.size() && source[i] != '\''; ++i)
                if (source[i] == '\\') ++i;
            ++i;
            joining = false;
            continue;
        }
        std::string text;
        if (source.compare(i, 2, "R\"") == 0 && (i == 0 || !continues_word(source, i - 1))) {
            const std::size_t open = source.find('(', i);
            const std::string end = ")" + source.substr(i + 2, open - i - 2) + "\"";
            const std::size_t close = source.find(end, open);
            if (close == std::string::npos) break;
            text = source.substr(open + 1, close - open - 1);
            i = close + end.size();
        } else if (c == '"') {
            for (++i; i < source.size() && source[i] != '"'; ++i) {
                if (source[i] != '\\') {
                    text += source[i];
                    continue;
                }
                const char escaped = source[++i];
                text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
            }
            ++i;
        } else {
            ++i;
            joining = false;
            continue;
        }
        if (joining)
            out.back() += text;
        else
            out.push_back(text);
        joining = true;
    }
    return out;
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Message {
    std::string file, text;
};

// Every string of the program's sources that may name a place of a menu: those with a " > ".
std::vector<Message> messages_naming_menus() {
    const fs::path root = fs::path(KORVANELL_TEST_DATA).parent_path();
    std::vector<Message> out;
    for (const char* folder : {"lib", "korvanell", "host", "toolkit", "tormelay"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".h") continue;
            for (const std::string& literal : string_literals(read_text(entry.path())))
                if (literal.find(MENU_SEPARATOR) != std::string::npos)
                    out.push_back({fs::relative(entry.path(), root).string(), literal});
        }
    }
    return out;
}

// The editor's own menus, which messages name without a path before them ("Path > Trace
// Bitmap..."); a submenu of ours by such a name is only ours after Extensions > Korvanell.
const std::set<std::string> EDITOR_MENUS = {"File", "Edit", "View",    "Layer", "Object",
                                            "Path", "Text", "Filters", "Help",  "Extensions"};

}  // namespace menu_places_test

using namespace menu_places_test;

TEST(MenuPlaces, TheSourceReaderJoinsAdjacentStringsAndSkipsComments) {
    const std::string source = R"~~(
        // "not this"
        f(_("Run Extensions > Korvanell > "  /* "nor this" */
            "Troubleshoot > \"Troubleshoot\"\n"), '"', R"x(raw "one")x");
        g("two");
    )~~";
    EXPECT_EQ(string_literals(source), (std::vector<std::string>{
                                           "Run Extensions > Korvanell > Troubleshoot > \"Troubleshoot\"\n",
                                           "raw \"one\"",
                                           "two",
                                       }));
}

// The menu that the test reads: a place exists under its exact name, "..." included where the
// editor adds it, and a renamed title or submenu is missed.
TEST(MenuPlaces, APlaceIsFoundOnlyUnderTheNameTheMenuShows) {
    Menu menu;
    menu.submenus["Troubleshoot"].entries = {"Troubleshoot Objects...", "Cleanup Document..."};
    menu.submenus["Edit"].entries = {"Unlink Clone"};
    menu.submenus["Edit"].submenus["Markers"].entries = {"Guide Line"};
    menu.entries = {"Params"};
    for (const char* found : {
             " > Troubleshoot > Troubleshoot Objects...",
             " > Troubleshoot > Cleanup Document...\n",
             " > Edit > Unlink Clone",
             " > Edit > Unlink Clone, then try again.",
             " > Edit > Markers > Guide Line",
             " > Params",
             " > Troubleshoot",
             " and more",
         }) {
        EXPECT_EQ(missing_place(menu, found), "") << found;
    }
    for (const char* missing : {
             " > Troubleshoot > Troubleshoot objects",
             " > Troubleshoot > Troubleshoot Objects",
             " > Troubleshoot > Troubleshoot Objects.",
             " > Edit > Unlink Clone...",
             " > Edit > Unlink Clones",
             " > Edit > Guide Line",
             " > Params > Fill",
             " > Fill Tools > Tartan",
         }) {
        EXPECT_NE(missing_place(menu, missing), "") << missing;
    }
}

// Every message that sends its user to "Extensions > Korvanell > ..." names a place that the
// installed menu has, under the very name the menu shows.
TEST(MenuPlaces, EveryMessageNamesAPlaceTheMenuHas) {
    const Menu editor_menu = menu_of(inx_files("bin/korvanell"));
    ASSERT_TRUE(editor_menu.submenus.contains(std::string(MENU_ROOT)));
    const Menu& korvanell = editor_menu.submenus.at(std::string(MENU_ROOT));
    const std::string prefix = "Extensions" + std::string(MENU_SEPARATOR) + std::string(MENU_ROOT);
    const std::vector<Message> messages = messages_naming_menus();
    // The tip after a run that found nothing to stitch is one of them: the reader found the rest.
    ASSERT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const Message& m) {
        return m.file == "lib/extensions/base.cpp" && m.text.find(prefix) != std::string::npos;
    }));
    for (const Message& message : messages) {
        const std::string& text = message.text;
        for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
            EXPECT_EQ(missing_place(korvanell, text.substr(at + prefix.size())), "") << message.file << ": " << text;
        // A submenu of ours named on its own leaves the user looking for it among the editor's.
        for (const auto& [name, submenu] : korvanell.submenus) {
            if (EDITOR_MENUS.contains(name)) continue;
            const std::string step = name + std::string(MENU_SEPARATOR);
            for (std::size_t at = text.find(step); at != std::string::npos; at = text.find(step, at + 1)) {
                const bool after_path =
                    at >= MENU_SEPARATOR.size() &&
                    text.compare(at - MENU_SEPARATOR.size(), MENU_SEPARATOR.size(), MENU_SEPARATOR) == 0;
                EXPECT_TRUE(after_path) << message.file << ": " << text << "\nnames " << name << " without " << prefix;
            }
        }
    }
}

// What a user sees of the menu: a short first level, no submenu longer than a laptop screen,
// no title twice in one submenu, and no title that doubles the editor's dots.
TEST(MenuPlaces, TheMenuIsShortReadableAndHoldsEveryMenuCommand) {
    const Menu editor_menu = menu_of(inx_files("bin/korvanell"));
    ASSERT_EQ(editor_menu.submenus.size(), 1u) << "all commands stand under Extensions > Korvanell";
    EXPECT_TRUE(editor_menu.entries.empty());
    const Menu& korvanell = editor_menu.submenus.begin()->second;
    EXPECT_LE(korvanell.submenus.size() + korvanell.entries.size(), 20u);

    std::size_t entries = 0;
    std::function<void(const Menu&, const std::string&)> walk = [&](const Menu& menu, const std::string& path) {
        entries += menu.entries.size();
        // 25 px a row: 20 rows and the editor's own fit in 768 px.
        EXPECT_LE(menu.submenus.size() + menu.entries.size(), 20u) << path;
        for (const std::string& title : menu.entries) {
            EXPECT_EQ(menu.entries.count(title), 1u) << path << " > " << title;
            EXPECT_FALSE(menu.submenus.contains(title)) << path << " > " << title << " is an entry and a submenu";
        }
        for (const auto& [name, submenu] : menu.submenus) {
            EXPECT_FALSE(name.empty()) << path;
            walk(submenu, path + std::string(MENU_SEPARATOR) + name);
        }
    };
    walk(korvanell, std::string(MENU_ROOT));

    std::size_t menu_commands = 0;
    for (const CommandEntry& entry : extensions()) {
        const std::string command = command_name_of(entry.class_name);
        if (entry.development_only || entry.file_type || command == OUTPUT_COMMAND || command == INPUT_COMMAND) {
            EXPECT_TRUE(entry.title.empty()) << command << " is no menu command";
            continue;
        }
        ++menu_commands;
        // The editor adds the dots of a dialog itself.
        EXPECT_FALSE(entry.title.ends_with("...")) << command;
    }
    EXPECT_EQ(entries, menu_commands);
}
