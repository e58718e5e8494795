#pragma once

// The stitch-layer element: a shape's own ordered stack of stitch layers, stored as JSON in
// its attribute `sew_stack`, read, edited, saved and stitched layer after layer.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/elements/element.h"
#include "lib/sew_stack/stitch_layer.h"
#include "lib/utils/dotdict.h"

namespace korvanell {

class SewStack : public EmbroideryElement {
public:
    // Reads `sew_stack` (text that is no JSON object, or a `layers` that is no list, reads as
    // an empty stack) and `sew_stack_only`, and builds one layer per stored layer object.
    explicit SewStack(host::Node node);

    // The whole stored object; its `layers` is the stored list until `save` replaces it.
    DotDict config;
    bool sew_stack_only = false;
    std::vector<std::unique_ptr<StitchLayer>> layers;

    // Index errors throw std::out_of_range.
    void move_layer(std::size_t from, std::size_t to);
    StitchLayer& append_layer(const StitchLayerKind& kind);
    void delete_layer(std::size_t index);
    // Writes the layers' settings in their current order into `sew_stack` and the flag into
    // `sew_stack_only` ("True" or "False").
    void save();

    bool uses_previous_stitch() const override;
    bool uses_next_element() const override { return true; }
    std::optional<Point> first_stitch() const override { return std::nullopt; }
    // The hull of the subpaths that the layers sew.
    Geometry shape() const override;
    // The stroke colour, which the layers sew in.
    std::optional<ElementPaint> color() const override { return stroke_color(); }
    json get_cache_key_data(const std::optional<Stitch>& previous_stitch,
                            const EmbroideryElement* next_element) const override;
    // The node's id, or the empty text: the seed of layers whose settings name none.
    std::string get_default_random_seed() const;

    // The enabled layers' groups in order; each layer gets the last group this stack made so
    // far (the given one while there is none), and the last layer of the list the next element.
    std::vector<StitchGroup> to_stitch_groups(const StitchGroup* previous_stitch_group = nullptr,
                                              const EmbroideryElement* next_element = nullptr) override;
};

}  // namespace korvanell
