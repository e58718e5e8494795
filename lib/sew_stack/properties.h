#pragma once

// The properties of a stitch-layer kind as the editor shows them: a tree of categories and
// properties from which the editor generates its property grid. Written as nested calls:
//
//   Properties{Category(_("Running Stitch")).children(
//       Property("stitch_length", _("Stitch length")).with_type(PropertyType::floating).with_min(0.1))}

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvanell {

// What kind of grid property shows a Property. `unspecified` is shown as a floating-point
// number; `random_seed` is the seed property with its re-roll button.
enum class PropertyType { unspecified, text, integer, floating, boolean, list, colour, random_seed };

struct Property {
    Property(std::string name, std::string label) : name(std::move(name)), label(std::move(label)) {}

    std::string name;  // the key in the layer's settings
    std::string label;
    std::string help;
    std::optional<double> min, max;
    std::string prefix, unit;
    PropertyType type = PropertyType::unspecified;
    // Further grid attributes, by their name as written here.
    std::vector<std::pair<std::string, nlohmann::ordered_json>> attributes;

    Property&& with_help(std::string text) && {
        help = std::move(text);
        return std::move(*this);
    }
    Property&& with_type(PropertyType t) && {
        type = t;
        return std::move(*this);
    }
    Property&& with_min(double v) && {
        min = v;
        return std::move(*this);
    }
    Property&& with_max(double v) && {
        max = v;
        return std::move(*this);
    }
    Property&& with_prefix(std::string text) && {
        prefix = std::move(text);
        return std::move(*this);
    }
    Property&& with_unit(std::string text) && {
        unit = std::move(text);
        return std::move(*this);
    }
    Property&& with_attribute(std::string key, nlohmann::ordered_json value) && {
        attributes.emplace_back(std::move(key), std::move(value));
        return std::move(*this);
    }
};

class Category;
using PropertyTreeItem = std::variant<Property, std::shared_ptr<Category>>;

class Category {
public:
    // The grid's internal name is the label unless one is given.
    explicit Category(std::string label, std::optional<std::string> name = std::nullopt, std::string help = {});

    std::string label;
    std::string name;
    std::string help;
    std::vector<PropertyTreeItem> items;

    // Appends the items in order and returns the category.
    template <class... Items>
    Category&& children(Items&&... more) && {
        (append(std::forward<Items>(more)), ...);
        return std::move(*this);
    }
    Category&& with_help(std::string text) && {
        help = std::move(text);
        return std::move(*this);
    }

    void append(Property property) { items.emplace_back(std::move(property)); }
    void append(Category category) { items.emplace_back(std::make_shared<Category>(std::move(category))); }
};

class Properties {
public:
    Properties() = default;
    template <class... Categories>
    explicit Properties(Categories&&... categories) {
        (children.push_back(std::forward<Categories>(categories)), ...);
    }

    std::vector<Category> children;

    // Every property of the tree, depth first, in order.
    std::vector<const Property*> all_properties() const;
    // Visits categories and properties depth first: on_category(category, depth) before its
    // items, on_property(property, depth).
    void walk(const std::function<void(const Category&, int)>& on_category,
              const std::function<void(const Property&, int)>& on_property) const;
};

// The property trees of the layer kinds' shared settings.
Category path_properties();
Category randomization_properties();

// The tree of the running-stitch layer.
Properties running_stitch_properties();

// The trees by `layer_id`; an empty tree for a kind without an editor.
Properties properties_for(std::string_view layer_id);

}  // namespace korvanell
