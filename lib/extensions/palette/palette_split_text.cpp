#include "lib/extensions/palette/palette_split_text.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "host/style.h"
#include "host/text.h"
#include "lib/extensions/utils/inkscape_command.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/svg/tags.h"
#include "lib/svg/units.h"
#include "lib/utils/replace_file.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace fs = std::filesystem;

namespace korvanell {

namespace {

// A new folder of its own in the temporary folder, removed with everything in it when the
// object goes, whichever way the code leaves.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::string_view prefix) {
        std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw fs::filesystem_error("cannot make a temporary folder", pattern,
                                       std::error_code(errno, std::generic_category()));
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

std::vector<double> numbers_of_query_output(std::string_view output) {
    static const std::regex number("-?[0-9]+(\\.[0-9]+)?");
    std::vector<double> numbers;
    for (std::string_view line : toolkit::split(output, "\n")) {
        const std::string text(toolkit::trim(line));
        if (!std::regex_match(text, number)) continue;
        // Digits beyond a double's range read as infinity.
        if (const auto value = toolkit::parse_number(text, {.out_of_range = true})) numbers.push_back(*value);
    }
    return numbers;
}

std::vector<host::Node> selected_texts(const std::vector<host::Node>& selection) {
    std::vector<host::Node> texts;
    const auto add = [&](const host::Node& node) {
        if (node.has_tag(SVG_TEXT_TAG) && std::find(texts.begin(), texts.end(), node) == texts.end())
            texts.push_back(node);
    };
    for (const host::Node& node : selection) {
        add(node);
        if (node.has_tag(SVG_GROUP_TAG)) {
            for (const host::Node& inner : node.descendants()) add(inner);
        }
    }
    return texts;
}

void PaletteSplitText::effect() {
    if (document->selection().empty()) {
        host::errormsg(_("Please select one or more text elements to split lines."));
        return;
    }
    for (const host::Node& text : selected_texts(document->selection())) split(text);
}

std::optional<std::array<double, 4>> PaletteSplitText::query_box(host::Node element) {
    const std::string id = element.ensure_id("text");
    const std::optional<std::string> own_transform = element.get("transform");
    const auto restore = [&] {
        if (own_transform)
            element.set("transform", *own_transform);
        else
            element.remove_attribute("transform");
    };
    std::string output;
    try {
        // Inkscape gives boxes on the page. In the copy it measures, the element is drawn
        // under the inverse of all that maps its parent's coordinates onto the page, so that
        // the box comes back in those coordinates: a box taken on the page and mapped back
        // would grow with every turn of the groups above, and miss a shifted viewBox.
        host::Transform to_page;
        for (host::Node parent = element.parent(); parent && parent.parent(); parent = parent.parent())
            to_page = parent.transform() * to_page;
        to_page = get_page_transform(element.root()) * to_page;
        const std::string measuring = host::transform_text(host::inverse(to_page));
        if (measuring.empty())
            element.remove_attribute("transform");
        else
            element.set("transform", measuring);
        const std::string copy = document->to_string();
        restore();
        const TemporaryFolder folder("inkscape-command");
        const fs::path input = folder.path() / "input.svg";
        replace_file(input, copy);
        output = inkscape(input.string(), {}, {{"query_id", id}, {"X", true}, {"Y", true}, {"W", true}, {"H", true}});
    } catch (const std::exception& e) {
        restore();
        host::errormsg(_("Korvanell cannot ask Inkscape where this text lies:") + " " + id + "\n" + e.what());
        return std::nullopt;
    }
    const std::vector<double> numbers = numbers_of_query_output(output);
    if (numbers.size() < 4) {
        host::errormsg(_("Korvanell cannot ask Inkscape where this text lies:") + " " + id);
        return std::nullopt;
    }
    return std::array<double, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
}

void PaletteSplitText::split(host::Node text) {
    const std::string content = host::get_text(text);
    std::vector<std::string> lines;
    for (std::string_view line : toolkit::split(content, "\n")) {
        if (!line.empty()) lines.emplace_back(line);
    }
    // An empty text has no lines to spread over its box.
    if (lines.empty()) return;

    host::Style style = host::node_style(text);
    style.remove("shape-inside");
    const std::optional<std::string> transform = text.get("transform");
    text.remove_attribute("transform");
    const std::optional<std::array<double, 4>> box = query_box(text);
    if (!box) {
        // The text stays as it was.
        if (transform) text.set("transform", *transform);
        return;
    }

    // The lines stand from the bottom of the box upwards, evenly spread, each inserted first
    // in the parent, so that they end up at its start in their order in the text.
    host::Node parent = text.parent();
    const auto [x, top, width, height] = *box;
    const double step = height / static_cast<double>(lines.size());
    double y = top + height;
    const std::string style_text = style.to_string();
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        host::Node new_text = document->create_element(SVG_TEXT_TAG);
        new_text.set_text(*line);
        if (!style_text.empty()) new_text.set("style", style_text);
        new_text.set("x", toolkit::shortest_text(x));
        new_text.set("y", toolkit::shortest_text(y));
        if (transform) new_text.set("transform", *transform);
        parent.insert(0, new_text);
        y -= step;
    }
    text.remove();
}

}  // namespace korvanell
