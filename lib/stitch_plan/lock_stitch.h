#pragma once

// Lock stitches: tie-ins at the start of a run and tie-offs at its end. Shapes come from a
// table of definitions of four kinds; an element's choice names one with a scale.

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/stitch_plan/stitch.h"

namespace korvanell {

enum class LockPosition { Start, End };

// "start" or "end"; anything else throws std::invalid_argument.
LockPosition lock_position(std::string_view text);
std::string_view to_string(LockPosition position);

struct LockStitchScale {
    double percent = 1.0;   // the given percentage / 100
    double absolute = 0.0;  // px

    LockStitchScale() = default;
    LockStitchScale(double percentage, double absolute_px) : percent(percentage / 100.0), absolute(absolute_px) {}
};

class LockStitchDefinition {
public:
    LockStitchDefinition(std::string id, std::string name, std::optional<std::string> path = std::nullopt)
        : id(std::move(id)), name(std::move(name)), path(std::move(path)) {}
    virtual ~LockStitchDefinition() = default;

    std::string id;
    std::string name;
    std::optional<std::string> path;
    // Never set: there are no preview images.
    std::optional<std::string> preview_image;

    // New stitches, each tagged "lock_stitch", for a run of at least two stitches.
    virtual std::vector<Stitch> stitches(std::span<const Stitch> run, LockPosition position,
                                         const LockStitchScale& scale) const;

    // "LockStitchDefinition(id, name, path, None)"
    std::string to_string() const;

protected:
    virtual std::string_view class_name() const { return "LockStitchDefinition"; }
};

// Numbers are factors along the run's first stitch (at most 1.5 mm of it).
class RelativeLock : public LockStitchDefinition {
public:
    using LockStitchDefinition::LockStitchDefinition;
    std::vector<Stitch> stitches(std::span<const Stitch> run, LockPosition position,
                                 const LockStitchScale& scale) const override;

protected:
    std::string_view class_name() const override { return "RelativeLock"; }
};

// Numbers are successive moves along the run in units of the absolute scale.
class AbsoluteLock : public LockStitchDefinition {
public:
    using LockStitchDefinition::LockStitchDefinition;
    std::vector<Stitch> stitches(std::span<const Stitch> run, LockPosition position,
                                 const LockStitchScale& scale) const override;

protected:
    std::string_view class_name() const override { return "AbsoluteLock"; }
};

// SVG path data in millimetres whose last segment is laid onto the run's first stitch.
class SVGLock : public LockStitchDefinition {
public:
    using LockStitchDefinition::LockStitchDefinition;
    std::vector<Stitch> stitches(std::span<const Stitch> run, LockPosition position,
                                 const LockStitchScale& scale) const override;

protected:
    std::string_view class_name() const override { return "SVGLock"; }
};

// The element's own path: numbers (absolute), SVG path data, or the half stitch when it
// cannot serve.
class CustomLock : public LockStitchDefinition {
public:
    using LockStitchDefinition::LockStitchDefinition;
    std::vector<Stitch> stitches(std::span<const Stitch> run, LockPosition position,
                                 const LockStitchScale& scale) const override;

protected:
    std::string_view class_name() const override { return "CustomLock"; }
};

using LockDefinitionPtr = std::shared_ptr<const LockStitchDefinition>;

// The shape table: "start" and "end" lists of the same ten definitions (they differ only in
// the order of "cross" and "bowtie"). Names are translated when the table is first built.
struct LockDefaults {
    std::vector<LockDefinitionPtr> start;
    std::vector<LockDefinitionPtr> end;
    const std::vector<LockDefinitionPtr>& operator[](LockPosition p) const {
        return p == LockPosition::Start ? start : end;
    }
};
const LockDefaults& LOCK_DEFAULTS();

// The entry with that id for the position, else the one with the default id.
LockDefinitionPtr get_lock_stitch_definition_by_id(LockPosition position, std::string_view id,
                                                   std::string_view default_id = "half_stitch");

// An element's choice for one end of its runs.
class LockStitch {
public:
    LockStitch(LockPosition position, std::string_view id, double percentage_scale = 100.0,
               double absolute_scale_px = 0.0);

    LockDefinitionPtr lock_stitch_definition;
    LockStitchScale scale;

    // Replaces the definition by a custom one with this path.
    void set_path(std::string path);

    std::vector<Stitch> stitches(std::span<const Stitch> run, LockPosition position) const;
};

}  // namespace korvanell
