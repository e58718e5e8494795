#pragma once

// One layer of a shape's stitch-layer stack: its settings (defaults under the stored values)
// and the stitches it makes of the shape's subpaths. The kinds derive from StitchLayer, with
// the mix-ins below for the settings several kinds share.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/elements/element.h"
#include "lib/stitch_plan/stitch_group.h"
#include "lib/utils/dotdict.h"

namespace korvanell {

class StitchLayer;

// A layer kind as the stack and the editor see it: its registry key, display name and
// default settings, and how a layer of it is built from stored settings.
struct StitchLayerKind {
    std::string_view layer_id;
    std::string (*layer_type_name)();
    nlohmann::ordered_json (*defaults)();
    std::unique_ptr<StitchLayer> (*make)(const nlohmann::ordered_json& stored, EmbroideryElement* element);
};

class StitchLayer {
public:
    using json = nlohmann::ordered_json;
    using PointLists = EmbroideryElement::PointLists;

    virtual ~StitchLayer() = default;
    StitchLayer(const StitchLayer&) = delete;
    StitchLayer& operator=(const StitchLayer&) = delete;

    // The layer's settings: the kind's defaults, then `layer_id`, then the stored keys.
    DotDict config;
    // The element whose stack holds the layer (a SewStack); null for a layer built on its own.
    EmbroideryElement* element = nullptr;

    // The kind; null for a stored layer whose kind this build does not know.
    virtual const StitchLayerKind* kind() const = 0;
    std::string layer_id() const;
    virtual std::string layer_type_name() const;
    std::string default_layer_name() const { return layer_type_name(); }
    std::string name() const;
    void set_name(std::string name);
    // True unless the settings hold a false `enabled`.
    bool enabled() const;
    void enable(bool flag = true);

    // What `save` writes for this layer.
    virtual json saved() const { return config.data(); }

    // The stack's flattened subpaths, a new list per call (none without a stack).
    PointLists paths() const;
    std::optional<ElementPaint> stroke_color() const;
    std::optional<ElementPaint> fill_color() const;

    virtual std::vector<StitchGroup> to_stitch_groups(const StitchGroup* previous_stitch_group,
                                                      const EmbroideryElement* next_element) = 0;
    // The layer's groups as they are: caching, validation and the finishing steps belong to
    // the stack's own embroider.
    std::vector<StitchGroup> embroider(const StitchGroup* previous_stitch_group,
                                       const EmbroideryElement* next_element = nullptr) {
        return to_stitch_groups(previous_stitch_group, next_element);
    }

    // Typed readings of a setting. A stored value of another type reads as the fallback,
    // and numbers are held within [low, high], so crafted settings cannot ask for unbounded
    // work.
    double get_float(std::string_view key, double fallback, double low, double high) const;
    long long get_int(std::string_view key, long long fallback, long long low, long long high) const;
    bool get_bool(std::string_view key, bool fallback) const;

protected:
    StitchLayer() = default;
    // Builds `config` from the kind's defaults and the stored object.
    void load_config(const json& stored);
};

// Random seed and random stitch offsets.
class RandomizationMixin : public virtual StitchLayer {
public:
    static json randomization_defaults();
    // The settings' `random_seed` as text, or, when it is null, the stack's default seed: its node's id.
    std::string get_random_seed() const;
    // Moves the stitches in place by the random offsets the settings ask for.
    void offset_stitches(std::vector<Point>& stitches) const;
};

// The order and direction in which the subpaths are sewn.
class PathMixin : public virtual StitchLayer {
public:
    // `paths`, reversed in order and each one backwards when `reverse_path` is true.
    PointLists get_paths() const;
};

// A stored layer of a kind this build does not know: it sews nothing and is saved back as it
// was read, so that no settings are lost.
class InertLayer final : public StitchLayer {
public:
    InertLayer(json stored, EmbroideryElement* element = nullptr);
    const StitchLayerKind* kind() const override { return nullptr; }
    std::string layer_type_name() const override;
    json saved() const override;
    std::vector<StitchGroup> to_stitch_groups(const StitchGroup*, const EmbroideryElement*) override { return {}; }

private:
    json stored_;
};

}  // namespace korvanell
