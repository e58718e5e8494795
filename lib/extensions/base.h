#pragma once

// The base class of every command but the import command: the host's effect extension
// plus what the commands share (document update on load, elements of the selection or
// of the whole document, the no-elements messages, stitch groups in document order,
// metadata access, unique ids, the current layer, hiding layers, the base file name).

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/extension.h"
#include "lib/command_index.h"
#include "lib/metadata.h"
#include "lib/stitch_plan/stitch_group.h"
#include "lib/utils/string.h"

namespace korvanell {

class EmbroideryElement;
struct PreviewWindowRequest;

// The command name of a command class name: the first letter lower-cased, then lower-case
// letters copied and every other character replaced by "_" and its lower-case form
// (PngRealistic -> png_realistic). The inverse of the dispatcher's rule.
std::string command_name_of(std::string_view class_name);

// Stitch groups of several elements in order. `embroider(i, last, next)` gives the groups
// of element i, where `last` is the last group produced so far by the earlier elements
// (null while there is none) and `next` the index of the following element (none for the
// last one).
std::vector<StitchGroup> stitch_groups_in_order(
    std::size_t count,
    const std::function<std::vector<StitchGroup>(std::size_t index, const StitchGroup* last,
                                                 std::optional<std::size_t> next)>& embroider);

class KorvanellExtension : public host::EffectExtension {
public:
    // A command offered only in development builds shadows this with true.
    static constexpr bool DEVELOPMENT_ONLY = false;

    // The host's load, then the document update.
    std::unique_ptr<host::Document> load(const std::string& path) override;

    // Every direct child layer of the root gets "display:none" in its style, its other style
    // properties kept; nested layers stay.
    void hide_all_layers();

    // The host's current layer; when that is the root, the first layer in document order;
    // the root when there is none.
    host::Node get_current_layer() const;

    // The document walk over the whole document with the selection (none when nothing is
    // selected) and the troubleshoot flag.
    std::vector<host::Node> get_nodes(bool troubleshoot = false) const;

    // Sets `elements` from the selection (or the whole document without one). True when
    // there is at least one; otherwise, unless `troubleshoot`, writes the no-elements
    // messages and gives false.
    bool get_elements(bool troubleshoot = false);

    // The messages for a design with nothing to embroider, each followed by a blank line.
    void no_elements_error() const;

    // The stitch groups of the elements in order: each element is asked through its
    // embroider(last_group, next_element), where last_group is the last group of all the
    // earlier elements (null while there is none) and next_element the following element
    // (null for the last).
    template <class ElementPtr>
    std::vector<StitchGroup> elements_to_stitch_groups(const std::vector<ElementPtr>& list) const {
        // Each element asks for its commands: one index of the document answers them all.
        const CommandIndexScope command_index(document.get());
        return stitch_groups_in_order(list.size(), [&](std::size_t i, const StitchGroup* last,
                                                       std::optional<std::size_t> next) {
            return list[i]->embroider(last, next ? &*list[*next] : nullptr);
        });
    }

    // A new metadata view of the document; building it writes the missing defaults.
    KorvanellMetadata get_korvanell_metadata() const;

    // Fills what every preview window is handed: the document, the two plan lengths of the
    // metadata (reading them writes its missing defaults, so a command that may open no
    // window asks for a display first) and the page colour.
    void prepare_preview_request(PreviewWindowRequest& request);

    // sodipodi:docname (or "embroidery.svg") without its last extension.
    std::string get_base_file_name() const;

    // A new id with that prefix, unique in the document.
    std::string uniqueId(std::string_view prefix);

    // Set by get_elements: the elements of the selection or the whole document, in
    // document order.
    std::vector<std::shared_ptr<EmbroideryElement>> elements;

protected:
    // The embroidery elements of get_nodes with the troubleshoot flag. Tests override it
    // to hand in elements of their own.
    virtual std::vector<std::shared_ptr<EmbroideryElement>> collect_elements(bool troubleshoot);

private:
    // Brings an older document to the current document version.
    static void update_document(host::Document& document);
};

}  // namespace korvanell
