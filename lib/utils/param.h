#pragma once

#include <optional>
#include <string>

namespace korvanell {

// One choice of a choice parameter: the stored id, the translated display name and an
// optional preview image.
struct ParamOption {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> preview_image;

    // "ParamOption(id, name, preview_image)", absent fields as None.
    std::string to_string() const {
        auto field = [](const std::optional<std::string>& f) { return f ? *f : std::string("None"); };
        return "ParamOption(" + field(id) + ", " + field(name) + ", " + field(preview_image) + ")";
    }
};

}  // namespace korvanell
