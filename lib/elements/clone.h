#pragma once

// A clone: an SVG `use` that links to another object of the document. It is stitched as
// if it had been unlinked: a temporary copy of the linked object (its resolution) is
// placed beside the clone with the clone's transform and style, fill angles turned to
// follow the clone, stitched through the copy's own elements, and removed again.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "lib/elements/element.h"
#include "lib/elements/fill_stitch.h"
#include "lib/exceptions.h"

namespace korvanell {

class CloneWarning : public ValidationWarning {
    KORVANELL_VALIDATION_KIND(ValidationWarning)
};

// A `use` whose link loops back to itself or to an object that contains it, or that leads
// through too many clones of clones.
class CloneResolutionError : public KorvanellException {
public:
    using KorvanellException::KorvanellException;
};

// How the nodes of a clone's copy become elements. That is classification
// (lib/classification/nodes), which builds every kind, this one too, and so lies above it: it
// hands itself to each clone it makes.
using NodeElements = std::vector<ElementPtr> (*)(const host::Node& node);

class Clone : public EmbroideryElement {
public:
    Clone(host::Node node, NodeElements node_elements);

    static constexpr std::string_view NAME = "Clone";
    std::string_view name() const override { return NAME; }
    std::optional<std::string> element_name() const override;

    // The clone's own records first, then the common ones.
    static std::vector<ParamDeclaration> get_params();
    std::vector<ParamDeclaration> params() const override { return get_params(); }

    bool clone() const;
    std::optional<double> clone_fill_angle() const;
    bool flip_angle() const;

    // The linked node; null when the link does not resolve.
    host::Node source() const;

    // The resolved copy first, then one copied command group per command of the source.
    // All are in the document; the caller owns them and removes (or keeps) them. Throws
    // CloneResolutionError, naming this clone, for a link that loops back, a chain of clones
    // of clones beyond 256, or clones of clones that copy more than 20 000 elements in all,
    // counted for this clone and for the clones of its document resolved so far together
    // (each counted once); std::logic_error for a clone that is not in the document.
    std::vector<host::Node> resolve_clone(bool recursive = true) const;

    // Resolves the clone for the life of the scope and offers the copy's elements; the
    // resolution is removed from the document when the scope ends, also by a failure.
    class Elements {
    public:
        explicit Elements(const Clone& clone);
        ~Elements();
        Elements(const Elements&) = delete;
        Elements& operator=(const Elements&) = delete;

        const std::vector<ElementPtr>& elements() const { return elements_; }

    private:
        std::vector<host::Node> resolution_;
        std::vector<ElementPtr> elements_;
    };

    std::vector<StitchGroup> to_stitch_groups(const StitchGroup* last_stitch_group,
                                              const EmbroideryElement* next_element) override;
    std::optional<ElementPaint> color() const override;
    std::optional<Point> first_stitch() const override;
    bool uses_previous_stitch() const override;
    bool uses_next_element() const override;
    Geometry shape() const override;
    std::vector<ValidationMessagePtr> validation_warnings() const override;
    json get_cache_key_data(const std::optional<Stitch>& previous_stitch,
                            const EmbroideryElement* next_element) const override;

    // The warning position: the centre of the clone's bounding box.
    Point center() const;

private:
    struct Ends {
        std::optional<ElementPaint> color;
        std::optional<Point> first_stitch;
        bool uses_previous_stitch = false;
        bool uses_next_element = false;
    };
    const Ends& ends() const;

    std::vector<host::Node> resolve(bool recursive, std::vector<host::Node>& chain) const;

    NodeElements node_elements_;

    mutable std::mutex ends_mutex_;
    mutable std::optional<Ends> ends_;
    // The fill shapes of the copy that ends() resolved, started on the workers when the element
    // before this clone asked for its ends, and handed to the copy that is stitched: one entry
    // per element of the copy.
    mutable std::vector<std::optional<FillStitch::PreparedShape>> prepared_shapes_;
};

}  // namespace korvanell
