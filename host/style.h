#pragma once

// Styles: the ordered property list of a `style` attribute, and the cascade that gives an
// element its specified, cascaded and computed style.
//
// Cascade of one element (lowest to highest precedence, as CSS ranks them):
//   1. presentation attributes (fill="red", stroke-width="2", ...), in attribute order;
//   2. style sheet rules that match the element, by selector specificity, then sheet order;
//   3. the element's own `style` attribute.
// Style sheets: the text of every <style> element that is a child of the root or of a <defs>
// child of the root (where editors write them), in document order, unless their `type` names
// another language than text/css. Rules are used when every selector of their comma list is
// simple: `*`, a type (`path`), `.class`, `#id`, or a compound of these (`path.leaf#p1`). Rules with other selectors
// (combinators, attribute selectors, pseudo-classes), and @-rules with their blocks, are skipped. "!important" is
// dropped from values and gives no extra weight.
//
// Cascaded style: the element's specified properties over the inherited properties of its
// ancestors (fill, stroke and stroke-*, fill-*, marker-*, color, visibility, font-*, ...);
// "inherit" takes the parent's value for any property. Computed style: the cascaded style
// with the initial values filled in for properties that are still unset (fill "black",
// stroke "none", opacity 1, display "inline", ...).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/color.h"
#include "host/document.h"

namespace host {

class Style {
public:
    using Item = std::pair<std::string, std::string>;

    Style() = default;
    // Reads "name:value;name:value". Blanks around names and values are dropped, property
    // names are taken in lower case, entries without a name or colon are left out, and a
    // repeated name keeps its first place with its last value. Semicolons inside quotes or
    // parentheses (url(data:...;...)) do not split.
    explicit Style(std::string_view text);
    static Style parse(std::string_view text) { return Style(text); }

    std::optional<std::string> get(std::string_view name) const;
    std::string get(std::string_view name, std::string_view fallback) const;
    bool contains(std::string_view name) const;
    // Replaces the value in its place, or appends the property.
    void set(std::string_view name, std::string_view value);
    // Returns whether the property was there.
    bool remove(std::string_view name);
    // Sets every property of `other` in turn.
    void update(const Style& other);

    const std::vector<Item>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

    // "name:value;name:value" in order.
    std::string to_string() const;

    bool operator==(const Style& o) const { return items_ == o.items_; }

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
    };
    // The position of the property, size() when it is not there.
    std::size_t find(std::string_view name) const;

    std::vector<Item> items_;
    // Position of each name in items_, so that long styles stay linear to read and build.
    // Most styles hold a handful of properties, which a plain scan finds sooner than a hash
    // and without a node per property: the index is built once a style grows past that.
    static constexpr std::size_t INDEX_FROM = 12;
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
};

// Whether the property is inherited by default.
bool is_inherited_property(std::string_view name);
// Whether the name is a presentation attribute of SVG.
bool is_presentation_attribute(std::string_view name);
// The initial value of a property, nullopt for one without a known initial value.
std::optional<std::string_view> initial_value(std::string_view name);

// The element's own `style` attribute.
Style node_style(const Node& node);
// Writes the `style` attribute; an empty style removes it.
void set_node_style(Node node, const Style& style);

// Presentation attributes, matching style sheet rules and the style attribute of this element
// alone, without inheritance.
Style specified_style(const Node& node);
// The specified style over what the ancestors pass down.
Style cascaded_style(const Node& node);
// The same style without a copy: computed once per element and state of its document (any
// change made to the document has it computed again), and kept by its holders as it was.
std::shared_ptr<const Style> shared_cascaded_style(const Node& node);
// The cascaded style with initial values for the properties still unset.
Style computed_style(const Node& node);

// A fill or stroke value.
struct Paint {
    enum class Kind { None, Color, Reference };
    Kind kind = Kind::None;
    Color color;
    std::string url;  // the referenced id (Reference)
    Node target;      // the referenced element (Reference; never null)

    bool is_none() const { return kind == Kind::None; }
    bool is_color() const { return kind == Kind::Color; }
    bool is_reference() const { return kind == Kind::Reference; }
};

// Reads a paint text for `node`: "none", a colour, "currentColor" (the computed `color` of
// the node), or "url(#id)" with an optional fallback ("url(#g) red"). A reference to no
// element gives the fallback, or none without one. Anything else throws ValueError.
Paint parse_paint(std::string_view text, const Node& node);
// The computed "fill" or "stroke" (or any paint property) of the element.
Paint computed_paint(const Node& node, std::string_view property);

}  // namespace host
