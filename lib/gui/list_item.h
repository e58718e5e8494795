#pragma once

// One row of the element information window: a headline (an element's label and id, its
// colour as the value), a warning, an ordinary name and value, or, built without values, a
// spacer. No window toolkit here: the element information tool builds the rows headless.

#include <string>

namespace korvanell {

struct ListItem {
    std::string name;
    std::string value;  // for a headline: the element's colour ("#rrggbb"), or empty
    bool headline = false;
    bool warning = false;

    // "ListItem(name, value, True, False)"
    std::string to_string() const {
        const auto flag = [](bool b) { return b ? "True" : "False"; };
        return "ListItem(" + name + ", " + value + ", " + flag(headline) + ", " + flag(warning) + ")";
    }
};

}  // namespace korvanell
