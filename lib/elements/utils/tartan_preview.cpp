/*
 * Applies tartan settings to outlines and stitches a preview of them on a private copy of the
 * document. The constructor parses the copy and finds each outline again by its child positions;
 * take_snapshot records the settings and outline attributes that render later lays onto that copy.
 * Render then updates the tartan, collects elements from either the drawn shapes or the outlines
 * themselves, and embroiders them in order. The copy is kept between renders, so each one starts
 * by resetting the outlines' attributes.
 */
#include "lib/elements/utils/tartan_preview.h"

#include <algorithm>
#include <optional>

#include "lib/command_index.h"
#include "lib/elements/element.h"
#include "lib/elements/utils/tartan_svg.h"
#include "lib/exceptions.h"
#include "lib/svg/tags.h"
#include "lib/tartan/designer.h"

namespace korvanell::tartan {

namespace {

// A missing `output`, or one that is not text, counts as stitched output rather than a drawing.
bool svg_output(const Settings& settings) {
    const auto output = settings.find("output");
    return output != settings.end() && output->is_string() && output->get<std::string>() == OUTPUT_SVG;
}

// The child positions from the root down to the node.
std::vector<std::size_t> place_of(const host::Node& node) {
    std::vector<std::size_t> place;
    // The root has no parent and adds no index, so its own place is the empty list, which node_at
    // resolves back to the root.
    for (host::Node at = node; at.parent(); at = at.parent()) place.push_back(at.index());
    std::reverse(place.begin(), place.end());
    return place;
}

host::Node node_at(const host::Document& document, const std::vector<std::size_t>& place) {
    host::Node node = document.root();
    for (std::size_t index : place) {
        const std::vector<host::Node> children = node.children();
        // An index past the children means the trees differ; the empty node returned here is what
        // the constructor tests for.
        if (index >= children.size()) return {};
        node = children[index];
    }
    return node;
}

// The outline's attributes of the korvanell namespace become those of the snapshot.
void lay_attributes(host::Node outline, const Attributes& attributes) {
    // korvanell_attributes returns its own list, so removing attributes does not disturb this
    // loop. Names absent from the snapshot must go, or values left by an earlier render would
    // still take effect.
    for (const auto& [name, value] : korvanell_attributes(outline)) {
        const bool kept =
            std::any_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == name; });
        if (!kept) outline.remove_attribute(name);
    }
    for (const auto& [name, value] : attributes) outline.set(name, value);
}

// Each element receives the last group produced so far and the element after it. One that fails
// adds no groups, so its successor sees the group from before it. ExitThread and SystemExit are
// passed on, as they end the whole run and not just one element.
template <class OnFailure>
std::vector<StitchGroup> embroider_in_order(const std::vector<ElementPtr>& elements, OnFailure on_failure) {
    std::vector<StitchGroup> groups;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        check_stop_flag();
        const EmbroideryElement* next = i + 1 < elements.size() ? elements[i + 1].get() : nullptr;
        try {
            std::vector<StitchGroup> produced = elements[i]->embroider(groups.empty() ? nullptr : &groups.back(), next);
            for (StitchGroup& group : produced) groups.push_back(std::move(group));
        } catch (const ExitThread&) {
            throw;
        } catch (const SystemExit&) {
            throw;
        } catch (...) {
            // Called while the exception is still being handled, which lets the callback rethrow
            // it to learn what it was.
            on_failure();
        }
    }
    return groups;
}

}  // namespace

// A drawing uses one TartanSvgGroup for all outlines; otherwise each outline is prepared as a
// tartan fill in place.
void update_tartan(const std::vector<host::Node>& outlines, const Settings& settings) {
    if (svg_output(settings)) {
        TartanSvgGroup drawing(settings);
        for (const host::Node& outline : outlines) {
            check_stop_flag();
            drawing.generate(outline);
        }
        return;
    }
    for (const host::Node& outline : outlines) {
        check_stop_flag();
        prepare_tartan_fill_element(outline);
    }
}

Attributes korvanell_attributes(const host::Node& node) {
    Attributes out;
    for (auto& attribute : node.attributes()) {
        if (attribute.first.starts_with("korvanell:")) out.push_back(std::move(attribute));
    }
    return out;
}

// Attributes are stored in the order of `outlines`. Render pairs them with its own outlines by
// position, so the list must have the order given to the PreviewDocument constructor.
PreviewSnapshot take_snapshot(const Settings& settings, const std::vector<host::Node>& outlines) {
    PreviewSnapshot snapshot{settings, {}};
    snapshot.outline_attributes.reserve(outlines.size());
    for (const host::Node& outline : outlines) snapshot.outline_attributes.push_back(korvanell_attributes(outline));
    return snapshot;
}

PreviewDocument::PreviewDocument(host::Document& document, const std::vector<host::Node>& outlines,
                                 NodesElements nodes_elements)
    : copy_(host::Document::parse(document.to_string())), nodes_elements_(nodes_elements) {
    for (const host::Node& outline : outlines) {
        if (host::Node copied = node_at(*copy_, place_of(outline))) outlines_.push_back(copied);
    }
}

std::vector<StitchGroup> PreviewDocument::render(const PreviewSnapshot& snapshot, const Warn& warn) {
    const std::size_t count = std::min(outlines_.size(), snapshot.outline_attributes.size());
    std::vector<host::Node> outlines(outlines_.begin(), outlines_.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::size_t i = 0; i < count; ++i) lay_attributes(outlines[i], snapshot.outline_attributes[i]);

    std::vector<ElementPtr> elements;
    if (svg_output(snapshot.settings)) {
        try {
            update_tartan(outlines, snapshot.settings);
        } catch (const KorvanellException& failure) {
            // A record the drawing cannot read leaves nothing to show but why.
            warn(failure.what());
            return {};
        }
        for (const host::Node& outline : outlines) {
            const host::Node group = outline.parent();
            if (!group || !is_tartan_group(group)) continue;
            for (ElementPtr& element : nodes_elements_(group.descendants())) {
                // The outline sits in the same group as the shapes drawn from it and is left out,
                // so that only the drawing is stitched.
                if (element->node != outline) elements.push_back(std::move(element));
            }
        }
        const CommandIndexScope command_index(copy_.get());
        // A drawn shape that cannot be stitched is left out of the preview without a word:
        // the drawing is what the user asked for, the preview only shows it.
        return embroider_in_order(elements, [] {});
    }

    // The preview's copy is laid out as Apply will leave the document.
    update_tartan(outlines, snapshot.settings);
    // Settings are saved before the elements are built, so that the elements are made from
    // outlines already carrying them.
    save_settings(outlines, snapshot.settings);
    elements = nodes_elements_(outlines);
    // Built for the copy, not the user's document, and held until embroidering has returned.
    const CommandIndexScope command_index(copy_.get());
    return embroider_in_order(elements, [&] {
        try {
            // Rethrows the failure that embroider_in_order is handling, to sort it by type: a
            // KorvanellException shows its own message, anything else the formatted report. The
            // remaining elements are still stitched.
            throw;
        } catch (const KorvanellException& failure) {
            warn(failure.what());
        } catch (...) {
            warn(format_uncaught_exception());
        }
    });
}

}  // namespace korvanell::tartan
