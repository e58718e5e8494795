#include "lib/extensions/base.h"

#include <cctype>
#include <stdexcept>

#include "host/style.h"
#include "lib/elements/utils/nodes.h"
#include "lib/gui/preview_request.h"
#include "lib/i18n.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"
#include "lib/update.h"
#include "lib/utils/cache.h"
#include "lib/utils/svg_data.h"

namespace korvanell {

std::string command_name_of(std::string_view class_name) {
    std::string out;
    for (std::size_t i = 0; i < class_name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(class_name[i]);
        if (i == 0) {
            out.push_back(static_cast<char>(std::tolower(c)));
        } else if (std::islower(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('_');
            out.push_back(static_cast<char>(std::tolower(c)));
        }
    }
    return out;
}

std::vector<StitchGroup> stitch_groups_in_order(
    std::size_t count,
    const std::function<std::vector<StitchGroup>(std::size_t index, const StitchGroup* last,
                                                 std::optional<std::size_t> next)>& embroider) {
    // The elements' cache stores are committed together when the design is done.
    const StitchPlanCacheRun cache_run;
    std::vector<StitchGroup> groups;
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<std::size_t> next;
        if (i + 1 < count) next = i + 1;
        // The pointer is only used during the call; the list grows after it returns.
        const StitchGroup* last = groups.empty() ? nullptr : &groups.back();
        std::vector<StitchGroup> produced = embroider(i, last, next);
        groups.insert(groups.end(), std::make_move_iterator(produced.begin()), std::make_move_iterator(produced.end()));
    }
    return groups;
}

std::unique_ptr<host::Document> KorvanellExtension::load(const std::string& path) {
    std::unique_ptr<host::Document> loaded = host::EffectExtension::load(path);
    update_document(*loaded);
    return loaded;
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
    elements = collect_elements(troubleshoot);
    if (!elements.empty()) return true;
    if (!troubleshoot) no_elements_error();
    return false;
}

std::vector<host::Node> KorvanellExtension::get_nodes(bool troubleshoot) const {
    const std::vector<host::Node>& selected = document->selection();
    std::optional<std::vector<host::Node>> selection;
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
    host::errormsg(_("Tip: Run Extensions > Korvanell > Troubleshoot > Troubleshoot Objects") + "\n");
}

KorvanellMetadata KorvanellExtension::get_korvanell_metadata() const { return KorvanellMetadata(svg()); }

void KorvanellExtension::prepare_preview_request(PreviewWindowRequest& request) {
    KorvanellMetadata metadata = get_korvanell_metadata();
    request.document = document.get();
    request.collapse_len_mm = metadata.number("collapse_len_mm");
    request.min_stitch_len_mm = metadata.number("min_stitch_len_mm");
    request.background_color = get_pagecolor(document->namedview(false));
}

std::string KorvanellExtension::get_base_file_name() const {
    return base_file_name(svg().get("sodipodi:docname", "embroidery.svg"));
}

std::string KorvanellExtension::uniqueId(std::string_view prefix) {
    return generate_unique_id(*document, prefix);
}

}  // namespace korvanell
