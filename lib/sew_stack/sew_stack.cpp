/*
 * Reads a shape's stored layer list into layer objects, edits that list and chains the layers'
 * stitching. Two states stand side by side: config holds the stored settings, layers the live
 * objects. Edits change layers alone until save copies them back into config and the node's
 * parameters, while uses_previous_stitch and the cache key read config and so do not see unsaved
 * edits.
 */
#include "lib/sew_stack/sew_stack.h"

#include <stdexcept>
#include <utility>

#include "lib/debug/debug.h"
#include "lib/sew_stack/stitch_layers.h"

namespace korvanell {

SewStack::SewStack(host::Node node) : EmbroideryElement(std::move(node)) {
    config = get_json_param("sew_stack", json::object({{"layers", json::array()}}));
    sew_stack_only = get_boolean_param("sew_stack_only", false);

    const json& data = config.data();
    auto stored = data.find("layers");
    if (stored == data.end() || !stored->is_array()) return;
    layers.reserve(stored->size());
    for (const json& layer_config : *stored) {
        // Stays null for an entry that is no object, has no text id or has an id that by_id does
        // not find. Such an entry becomes an inert layer, so the stored entries keep their
        // positions in layers.
        const StitchLayerKind* kind = nullptr;
        if (layer_config.is_object()) {
            auto id = layer_config.find("layer_id");
            if (id != layer_config.end() && id->is_string()) kind = stitch_layers::by_id(id->get<std::string>());
        }
        if (kind)
            layers.push_back(kind->make(layer_config, this));
        else
            layers.push_back(std::make_unique<InertLayer>(layer_config, this));
        debug().log("layer name: %s", [&] { return layers.back()->name(); });
    }
}

// `to` counts in the list after the removal: moving 0 to 2 in A B C D leaves B C D, then gives B C
// A D. With the last index the layer goes in at the end.
void SewStack::move_layer(std::size_t from, std::size_t to) {
    if (from >= layers.size() || to >= layers.size()) throw std::out_of_range("move_layer: no layer at that index");
    auto layer = std::move(layers[from]);
    layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(from));
    layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(to), std::move(layer));
}

// The reference stays valid when layers grows or is reordered, as the vector holds pointers;
// deleting the layer ends it.
StitchLayer& SewStack::append_layer(const StitchLayerKind& kind) {
    layers.push_back(kind.make(json::object(), this));
    return *layers.back();
}

void SewStack::delete_layer(std::size_t index) {
    if (index >= layers.size()) throw std::out_of_range("delete_layer: no layer at that index");
    layers.erase(layers.begin() + static_cast<std::ptrdiff_t>(index));
}

void SewStack::save() {
    json list = json::array();
    for (const auto& layer : layers) list.push_back(layer->saved());
    config.set("layers", std::move(list));
    set_json_param("sew_stack", config.data());
    set_param("sew_stack_only", sew_stack_only ? "True" : "False");
}

bool SewStack::uses_previous_stitch() const {
    const json& data = config.data();
    auto stored = data.find("layers");
    if (stored == data.end() || !stored->is_array() || stored->empty()) return false;
    const json& first = stored->front();
    if (!first.is_object()) return false;
    auto flag = first.find("uses_previous_stitch_group");
    if (flag == first.end()) return false;
    // The stored flag may be JSON of another type and is then read by its truth: 0 and empty text
    // are false, the text "0" is true, and so is a list with entries.
    if (flag->is_boolean()) return flag->get<bool>();
    if (flag->is_number()) return flag->get<double>() != 0;
    if (flag->is_string()) return !flag->get<std::string>().empty();
    return !flag->is_null() && !flag->empty();
}

SewStack::json SewStack::get_cache_key_data(const std::optional<Stitch>&, const EmbroideryElement*) const {
    const json& data = config.data();
    auto stored = data.find("layers");
    return stored == data.end() ? json() : *stored;
}

Geometry SewStack::shape() const {
    std::vector<Geometry> lines;
    // A line string needs two points, so shorter paths are left out of the hull.
    for (const auto& path : paths())
        if (path.size() >= 2) lines.push_back(Geometry::line_string(path));
    return Geometry::multi_line_string(std::move(lines)).convex_hull();
}

std::string SewStack::get_default_random_seed() const { return node.id().value_or(""); }

std::vector<StitchGroup> SewStack::to_stitch_groups(const StitchGroup* previous_stitch_group,
                                                    const EmbroideryElement* next_element) {
    std::vector<StitchGroup> groups;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        StitchLayer& layer = *layers[i];
        if (!layer.enabled()) continue;
        // Points into groups and is taken anew each round, because the insert below may reallocate
        // them.
        const StitchGroup* previous = groups.empty() ? previous_stitch_group : &groups.back();
        const EmbroideryElement* next = i + 1 == layers.size() ? next_element : nullptr;
        std::vector<StitchGroup> more = layer.embroider(previous, next);
        groups.insert(groups.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return groups;
}

}  // namespace korvanell
