/*
 * Carries a command from the loaded file to its stitch groups. load() digests the file's bytes
 * before the document is parsed and updated, and that digest becomes part of the key for the whole
 * design in the stitch cache. design_stitch_groups() tries the cached design first; otherwise it
 * collects the elements, stitches them in order and stores the result. An empty key turns off both
 * reading and storing, and a cache database error caught here costs no more than another stitching
 * run.
 */
#include "lib/extensions/base.h"

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <typeinfo>

#include "host/style.h"
#include "lib/classification/nodes.h"
#include "lib/debug/debug.h"
#include "lib/elements/element.h"
#include "lib/gui/preview_request.h"
#include "lib/i18n.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"
#include "lib/update.h"
#include "lib/utils/byte_record.h"
#include "lib/utils/cache.h"
#include "lib/utils/settings.h"
#include "lib/utils/svg_data.h"

namespace korvanell {

std::string command_name_of(std::string_view class_name) {
    std::string out;
    for (std::size_t i = 0; i < class_name.size(); ++i) {
        // The character functions are undefined for negative values, which a plain char can hold;
        // hence the unsigned type.
        unsigned char c = static_cast<unsigned char>(class_name[i]);
        if (i == 0) {
            out.push_back(static_cast<char>(std::tolower(c)));
        } else if (std::islower(c)) {
            // Digits are not lower-case letters, so they take the other branch: "Fill2" becomes
            // "fill_2".
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('_');
            out.push_back(static_cast<char>(std::tolower(c)));
        }
    }
    return out;
}

std::vector<StitchGroup> stitch_groups_in_order(
    std::size_t count, const std::function<std::vector<StitchGroup>(std::size_t index, const StitchGroup* last,
                                                                    std::optional<std::size_t> next)>& embroider) {
    // The elements' cache stores are committed together when the design is done.
    const StitchPlanCacheRun cache_run;
    std::vector<StitchGroup> groups;
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<std::size_t> next;
        if (i + 1 < count) next = i + 1;
        // The pointer is only used during the call; the list grows after it returns.
        const StitchGroup* last = groups.empty() ? nullptr : &groups.back();
        // An element may produce no groups; the next one then still sees the last group of an
        // earlier element.
        std::vector<StitchGroup> produced = embroider(i, last, next);
        groups.insert(groups.end(), std::make_move_iterator(produced.begin()), std::make_move_iterator(produced.end()));
    }
    return groups;
}

std::unique_ptr<host::Document> KorvanellExtension::load(const std::string& path) {
    // The bytes are read once and serve both the digest and the parser, so the key describes
    // exactly the content that was loaded.
    const std::string source = host::Document::read_source(path);
    remember_source(source);
    return document_of(source);
}

void KorvanellExtension::remember_source(std::string_view source) {
    // Clearing comes before the early return, so a digest from an earlier load cannot stay behind
    // when the cache is disabled.
    source_digest_.clear();
    if (is_cache_disabled()) return;
    CacheKeyGenerator digest;
    digest.update(CacheKeyBytes{source});
    source_digest_ = digest.get_cache_key();
}

std::unique_ptr<host::Document> KorvanellExtension::document_of(std::string_view source) {
    return document_of(host::Document::parse(source));
}

std::unique_ptr<host::Document> KorvanellExtension::document_of(std::unique_ptr<host::Document> parsed) {
    update_document(*parsed);
    return parsed;
}

std::string KorvanellExtension::design_cache_key() const {
    // Without its build's identity a stored design could outlive the code that stitched it.
    const std::string_view build = program_build_id();
    // With debugging enabled the key is empty as well, so such a run neither reads nor stores a
    // whole design.
    if (source_digest_.empty() || build.empty() || is_cache_disabled() || debug().enabled()) return {};
    // Stitching reads nothing but the document, the global settings and the installation's
    // switch for stitch layers; what the document update and the metadata defaults change
    // follows from the bytes. The command is part of the key because each stores its own form.
    CacheKeyGenerator key;
    key.update(std::string_view("design"));
    key.update(CacheKeyBytes{build});
    // typeid of *this gives the derived command's type, not this base class.
    key.update(std::string_view(typeid(*this).name()));
    key.update(design_variant());
    // Reading and storing both build their key here. They meet at the same entry only while the
    // selection, the settings and design_variant() stay the same between the two calls.
    key.update(source_digest_);
    key.update(options.ids);
    key.update(global_settings().to_json());
    key.update(sew_stack_enabled());
    // Element keys are plain digests; the prefix keeps design keys apart from them.
    return "design-" + key.get_cache_key();
}

// A design entry: the facts as a text (their length, then their bytes), then the stitches.
std::optional<KorvanellExtension::StoredDesign> KorvanellExtension::stored_design() const {
    const std::string key = design_cache_key();
    if (key.empty()) return std::nullopt;
    std::optional<std::string> stored;
    try {
        stored = get_stitch_plan_cache().get(key);
    } catch (const CacheDatabaseError&) {
        // An unreadable cache only means stitching the design again.
        return std::nullopt;
    }
    if (!stored) return std::nullopt;
    try {
        // The reader looks into the stored string, so the size is taken before that string is
        // moved away. Facts of 10 bytes, for example, put the stitches at offset 14, behind the
        // 4-byte length. A length that runs past the end counts as no entry.
        RecordReader r(*stored);
        const std::size_t facts_size = r.bytes(r.u32()).size();
        return StoredDesign{std::move(*stored), facts_size};
    } catch (const TruncatedRecord&) {
        return std::nullopt;
    }
}

void KorvanellExtension::store_design(std::string_view facts, std::string_view stitches) const {
    // The lambda holds only a view of the stitches, which is enough because it is called before
    // this function returns.
    store_design(facts, [stitches](std::string& out) { out.append(stitches); });
}

void KorvanellExtension::store_design(std::string_view facts,
                                      const std::function<void(std::string&)>& write_stitches) const {
    if (auto entry = design_entry(facts, write_stitches)) store_design(std::move(*entry));
}

std::optional<KorvanellExtension::DesignEntry> KorvanellExtension::design_entry(
    std::string_view facts, const std::function<void(std::string&)>& write_stitches) const {
    std::string key = design_cache_key();
    if (key.empty()) return std::nullopt;
    RecordWriter entry;
    // The 4 extra bytes are for the length that entry.text() writes before the facts.
    entry.out = StitchPlanCache::start_value(4 + facts.size());
    const std::size_t start = entry.out.size();
    entry.text(facts);
    // The stitches get no length of their own, since stitches() takes everything after the facts.
    // The writer must therefore only append: changing earlier bytes would damage the facts.
    write_stitches(entry.out);
    return DesignEntry{std::move(key), std::move(entry.out), start};
}

void KorvanellExtension::store_design(DesignEntry entry) {
    try {
        // Taking start off the size leaves out whatever start_value() put in front. With a limit
        // of 400 bytes, an entry of exactly 100 is still stored.
        StitchPlanCache& cache = get_stitch_plan_cache();
        // A design too large to share the cache with its own elements is not kept.
        if (static_cast<std::int64_t>(entry.value.size() - entry.start) <= cache.size_limit() / 4)
            cache.set_value(entry.key, std::move(entry.value));
    } catch (const CacheDatabaseError&) {
        // Not storing only costs time in a later run.
    }
}

// A cache hit returns before get_elements(), so `elements` is not filled then; callers must not
// rely on it afterwards. Stored groups that are empty or cannot be decoded lead to stitching as if
// nothing had been stored.
std::optional<std::vector<StitchGroup>> KorvanellExtension::design_stitch_groups() {
    if (auto stored = stored_design()) {
        if (auto groups = deserialize_stitch_groups(stored->stitches()); groups && !groups->empty()) return groups;
    }
    // Counted before the elements are collected, so a message written while collecting them also
    // keeps the design out of the cache, as one written during stitching does.
    const std::uint64_t messages = host::errormsg_count();
    if (!get_elements()) return std::nullopt;
    // The design is committed together with its elements' entries.
    const StitchPlanCacheRun cache_run;
    std::vector<StitchGroup> groups = elements_to_stitch_groups(elements);
    // The facts are left empty because this path reads back only the stitches. An empty result is
    // returned but not stored.
    if (!groups.empty() && host::errormsg_count() == messages) store_design({}, serialize_stitch_groups(groups));
    return groups;
}

void KorvanellExtension::update_document(host::Document& document) { update_korvanell_document(document); }

void KorvanellExtension::hide_all_layers() {
    for (host::Node child = svg().first_child(); child; child = child.next_sibling()) {
        if (!child.has_tag(SVG_GROUP_TAG) || child.get(INKSCAPE_GROUPMODE) != "layer") continue;
        // Only the display changes: the user's own layer styles must survive the undo.
        host::Style style = host::node_style(child);
        style.set("display", "none");
        host::set_node_style(child, style);
    }
}

host::Node KorvanellExtension::get_current_layer() const {
    host::Node root = svg();
    host::Node layer = document->current_layer();
    if (layer != root) return layer;
    host::Node found;
    root.walk([&](host::Node n) {
        // Once a layer is found, each further node is turned away here, so a later layer cannot
        // replace the first.
        if (found) return false;
        if (n.has_tag(SVG_GROUP_TAG) && n.get(INKSCAPE_GROUPMODE) == "layer") {
            found = n;
            return false;
        }
        return true;
    });
    return found ? found : root;
}

bool KorvanellExtension::get_elements(bool troubleshoot) {
    // The list is replaced even when nothing is found, so it is empty after a false result.
    elements = collect_elements(troubleshoot);
    if (!elements.empty()) return true;
    if (!troubleshoot) no_elements_error();
    return false;
}

std::vector<host::Node> KorvanellExtension::get_nodes(bool troubleshoot) const {
    const std::vector<host::Node>& selected = document->selection();
    std::optional<std::vector<host::Node>> selection;
    // An empty selection is handed on as no selection at all, which makes the walk cover the whole
    // document.
    if (!selected.empty()) selection = selected;
    return iterate_nodes(svg(), selection, troubleshoot);
}

std::vector<std::shared_ptr<EmbroideryElement>> KorvanellExtension::collect_elements(bool troubleshoot) {
    return nodes_to_elements(get_nodes(troubleshoot));
}

void KorvanellExtension::no_elements_error() const {
    if (!document->selection().empty())
        host::errormsg(_("Korvanell doesn't know how to work with any of the objects you've selected. "
                         "Please check if selected elements are visible.") +
                       "\n");
    else
        host::errormsg(_("There are no objects in the entire document that Korvanell knows how to work with.") + "\n");
    // The tip follows either message.
    host::errormsg(_("Tip: Run Extensions > Korvanell > Troubleshoot > Troubleshoot Objects...") + "\n");
}

KorvanellMetadata KorvanellExtension::get_korvanell_metadata() const { return KorvanellMetadata(svg()); }

void KorvanellExtension::prepare_preview_request(PreviewWindowRequest& request) {
    KorvanellMetadata metadata = get_korvanell_metadata();
    // The request receives a plain pointer while the command keeps the document, so the document
    // must stay alive as long as the request uses it.
    request.document = document.get();
    request.collapse_len_mm = metadata.number("collapse_len_mm");
    request.min_stitch_len_mm = metadata.number("min_stitch_len_mm");
    request.background_color = get_pagecolor(document->namedview(false));
}

std::string KorvanellExtension::get_base_file_name() const {
    // The fallback name also goes through base_file_name(), so an unnamed document gives
    // "embroidery".
    return base_file_name(svg().get("sodipodi:docname", "embroidery.svg"));
}

std::string KorvanellExtension::uniqueId(std::string_view prefix) { return generate_unique_id(*document, prefix); }

}  // namespace korvanell
