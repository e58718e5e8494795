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
#include "lib/elements/fill_stitch.h"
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
    std::size_t count, const std::function<std::vector<StitchGroup>(std::size_t index, const StitchGroup* last,
                                                                    std::optional<std::size_t> next)>& embroider);

class KorvanellExtension : public host::EffectExtension {
public:
    // A command offered only in development builds shadows this with true.
    static constexpr bool DEVELOPMENT_ONLY = false;

    // The host's load, then the document update. With the stitch cache on, the digest of the
    // file's bytes is kept for design_stitch_groups.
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
        const std::size_t ahead = fill_shapes_ahead();
        return stitch_groups_in_order(list.size(),
                                      [&](std::size_t i, const StitchGroup* last, std::optional<std::size_t> next) {
                                          prepare_fill_shapes(list, i, i + 1 + ahead);
                                          return list[i]->embroider(last, next ? &*list[*next] : nullptr);
                                      });
    }

    // The stitch groups of the selection (or the whole document) as elements_to_stitch_groups
    // gives them, or none after the no-elements messages when there is nothing to embroider.
    // The stitch cache also keeps the whole design's groups (see store_design): an unchanged
    // design is read back whole, without reading its elements. A run that wrote any message
    // is not kept, so that a later run shows the same messages.
    std::optional<std::vector<StitchGroup>> design_stitch_groups();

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

    // The two halves of load: keeping the digest of the file's bytes (with the stitch cache
    // on), and the document made from them.
    void remember_source(std::string_view source);
    std::unique_ptr<host::Document> document_of(std::string_view source);
    // The same, for a document already parsed from the file's bytes.
    static std::unique_ptr<host::Document> document_of(std::unique_ptr<host::Document> parsed);

    // A whole design in the stitch cache, under a key made of the program build, the command,
    // its design_variant, the loaded file's bytes, the selection, the global settings and the
    // switch for stitch layers, with the command's own facts about the document: the entry of
    // this command and loaded file, when the cache holds one intact.
    struct StoredDesign {
        std::string entry;
        std::size_t facts_size = 0;
        std::string_view facts() const { return std::string_view(entry).substr(4, facts_size); }
        // As the command stored them.
        std::string_view stitches() const { return std::string_view(entry).substr(4 + facts_size); }
    };
    std::optional<StoredDesign> stored_design() const;
    // Stores a design's facts and stitches under its key, unless the cache is off or the
    // design would take more than a quarter of the cache.
    void store_design(std::string_view facts, std::string_view stitches) const;
    // The same with the stitches appended by `write_stitches` to the entry's own buffer, so that
    // a design of megabytes is not copied on its way into the cache.
    void store_design(std::string_view facts, const std::function<void(std::string&)>& write_stitches) const;
    // The two halves of that: the entry is made on the calling thread, from the design as it is
    // now; storing it, the cache's part, may then run on another thread.
    struct DesignEntry {
        std::string key;
        std::string value;  // as StitchPlanCache::start_value began it
        std::size_t start;  // where the entry's own bytes begin in `value`
    };
    std::optional<DesignEntry> design_entry(std::string_view facts,
                                            const std::function<void(std::string&)>& write_stitches) const;
    static void store_design(DesignEntry entry);
    // What else the command's stitches depend on, beyond the design: part of the key.
    virtual std::string design_variant() const { return {}; }

private:
    // Brings an older document to the current document version.
    static void update_document(host::Document& document);
    // The key of the whole design in the stitch cache; empty when it has none.
    std::string design_cache_key() const;

    std::string source_digest_;  // of the loaded file's bytes, while the stitch cache is on
};

}  // namespace korvanell
