#include "lib/elements/clone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "host/errors.h"
#include "host/shapes.h"
#include "host/style.h"
#include "host/superpath.h"
#include "lib/command_index.h"
#include "lib/commands.h"
#include "lib/elements/empty_d_object.h"
#include "lib/elements/image.h"
#include "lib/elements/sew_ahead.h"
#include "lib/elements/utils/node_walk.h"
#include "lib/i18n.h"
#include "lib/svg/path.h"
#include "lib/svg/svg.h"
#include "lib/svg/tags.h"
#include "toolkit/number_text.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

constexpr double PI = 3.14159265358979323846;

// Far more clones of clones than any design holds.
constexpr std::size_t kMaxCloneNesting = 256;
// Far more elements than the clones of any design copy, one clone or all of a document's
// together. Clones of groups that hold clones multiply: eight levels of ten clones of the level
// below copy a hundred million; and two hundred clones of such a group, each within the bound,
// four million from a file of a few kilobytes. Ordinary designs stay far below it: a border of
// five hundred clones of a motif of twenty objects copies ten thousand, and as many drawn
// objects take as long to stitch.
constexpr std::size_t kMaxClonedElements = 20000;

double number_attribute(const host::Node& node, std::string_view name) {
    const auto text = node.get(name);
    if (!text) return 0;
    return toolkit::parse_number(*text, toolkit::kLenientSyntax).value_or(0);
}

// A copy of the subtree without comments and `title` elements, and for every copied
// element the element it was copied from.
host::Node copy_subtree(const host::Node& source, std::vector<std::pair<host::Node, host::Node>>& pairs) {
    host::Node copy = source.copy(true);
    copy.remove_comments();
    const std::vector<host::Node> originals = source.self_and_descendants();
    const std::vector<host::Node> copies = copy.self_and_descendants();
    for (std::size_t i = 0; i < originals.size() && i < copies.size(); ++i) pairs.emplace_back(originals[i], copies[i]);
    for (std::size_t i = copies.size(); i-- > 1;) {
        host::Node n = copies[i];
        if (n.has_tag("svg:title")) n.remove();
    }
    return copy;
}

// Turns the fill angles of the copy to follow the clone.
void adjust_fill_angles(const Clone& clone, const host::Node& copy, const host::Transform& angle_transform) {
    const std::optional<double> fixed = clone.clone_fill_angle();
    const bool flip = clone.flip_angle();
    for (const host::Node& node : copy.self_and_descendants()) {
        if (!is_stitchable_shape(node)) continue;
        const host::Style style = host::cascaded_style(node);
        const auto fill = style.get("fill");
        if (fill && *fill == "none") continue;
        if (style.get("fill-opacity") == "0") continue;
        double angle;
        if (fixed) {
            angle = *fixed;
        } else {
            const double a =
                toolkit::parse_number(node.get(KORVANELL_ATTRIBS.at("angle"), "0"), toolkit::kLenientSyntax)
                    .value_or(0);
            const double radians = -a * PI / 180;
            const Point v = angle_transform.apply_vector({std::cos(radians), std::sin(radians)});
            angle = (v.x == 0 && v.y == 0) ? 0.0 : -std::atan2(v.y, v.x) * 180 / PI;
            if (angle == 0) angle = 0;  // no negative zero
        }
        if (flip) angle = -angle;
        EmbroideryElement(node).set_param("angle", toolkit::round_half_even(angle, 6));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts and parameters

std::string CloneWarning::kind_name() { return _("Clone Object"); }
std::string CloneWarning::kind_description() {
    return _(
        "There are one or more clone objects in this document.  Korvanell can work with clones, but you are "
        "limited to set a very few parameters. ");
}
std::vector<std::string> CloneWarning::kind_steps_to_solve() {
    return {_("If you want to convert the clone into a real element, follow these steps:"), _("* Select the clone"),
            _("* Run: Extensions > Korvanell > Edit > Unlink Clone...")};
}

std::optional<std::string> Clone::element_name() const { return _("Clone"); }

std::vector<ParamDeclaration> Clone::get_params() {
    std::vector<ParamDeclaration> all;
    auto add = [&](std::string property, Param p) {
        all.push_back({std::move(property), std::make_shared<Param>(std::move(p))});
    };
    Param p;
    p.name = "clone", p.description = _("Clone"), p.type = "toggle", p.inverse = false, p.default_value = true;
    add("clone", p);

    p = {};
    p.name = "angle", p.description = _("Custom fill angle"), p.unit = "deg", p.type = "float";
    p.tooltip = _("This setting will apply a custom fill angle for the clone.");
    add("clone_fill_angle", p);

    p = {};
    p.name = "flip_angle", p.description = _("Flip angle"), p.type = "boolean", p.default_value = false;
    p.tooltip = _("Flip automatically calculated angle if it appears to be wrong.");
    add("flip_angle", p);

    std::vector<ParamDeclaration> common = sorted_params(common_params());
    all.insert(all.end(), common.begin(), common.end());
    return all;
}

bool Clone::clone() const { return get_boolean_param("clone", true); }
std::optional<double> Clone::clone_fill_angle() const { return get_float_param("angle"); }
bool Clone::flip_angle() const { return get_boolean_param("flip_angle", false); }

Clone::Clone(host::Node node, NodeElements node_elements)
    : EmbroideryElement(std::move(node)), node_elements_(node_elements) {}

host::Node Clone::source() const { return linked_node(node); }

// ---------------------------------------------------------------------------
// Resolution

namespace {

// How many elements resolving a clone of `source` copies: its subtree and, for every clone in
// it, what resolving that clone copies. Counted without copying anything, each source once,
// and no further than just past the bound. A source met again while it is being counted (a
// loop), or a chain deeper than the resolution follows, adds nothing: the resolution reports it.
std::size_t count_copies(const host::Node& source, std::unordered_map<host::Node, std::size_t>& counted,
                         std::size_t depth) {
    if (depth > kMaxCloneNesting) return 0;
    if (const auto [it, added] = counted.emplace(source, 0); !added) return it->second;
    std::size_t total = 0;
    for (const host::Node& n : source.self_and_descendants()) {
        ++total;
        if (is_clone(n)) total += count_copies(linked_node(n), counted, depth + 1);
        if (total > kMaxClonedElements) break;
    }
    total = std::min(total, kMaxClonedElements + 1);
    counted[source] = total;
    return total;
}

// What the clones of each document copy together: every clone counted once, however often it
// is resolved (for its ends, for its stitches, for each preview), with the most it copied. A
// command that stitches a few clones counts those only. Documents are told apart by their
// serial; the tallies of the few most recently used are kept.
class DocumentCopies {
public:
    // Whether `clone`, copying `copies` elements now, keeps its document within the bound;
    // counted when it does.
    bool admit(const host::Node& clone, std::size_t copies) {
        std::lock_guard lock(mutex_);
        Tally& tally = documents_[clone.document().serial()];
        tally.used = ++uses_;
        if (documents_.size() > kDocumentsKept) {
            const auto oldest =
                std::min_element(documents_.begin(), documents_.end(),
                                 [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
            documents_.erase(oldest);
        }
        const auto [it, added] = tally.clones.emplace(clone, 0);
        const std::size_t before = it->second;
        if (copies <= before) return true;
        if (tally.total - before + copies > kMaxClonedElements) {
            if (added) tally.clones.erase(it);
            return false;
        }
        tally.total += copies - before;
        it->second = copies;
        return true;
    }

private:
    static constexpr std::size_t kDocumentsKept = 16;
    struct Tally {
        std::unordered_map<host::Node, std::size_t> clones;
        std::size_t total = 0;
        std::uint64_t used = 0;
    };
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, Tally> documents_;
    std::uint64_t uses_ = 0;
};

DocumentCopies& document_copies() {
    static DocumentCopies copies;
    return copies;
}

}  // namespace

std::vector<host::Node> Clone::resolve_clone(bool recursive) const {
    try {
        // Clones of groups that hold clones multiply, and so do many clones of one group: the
        // copies are counted before any is made, this clone's and those of the document's
        // clones together.
        if (recursive && source()) {
            std::unordered_map<host::Node, std::size_t> counted;
            const std::size_t copies = count_copies(source(), counted, 0);
            if (copies > kMaxClonedElements || !document_copies().admit(node, copies)) {
                throw CloneResolutionError(toolkit::replace_all(
                    _("This clone shows clones of clones that add up to more than {count} objects, too many to be "
                      "stitched. Please unlink some of them or use fewer."),
                    "{count}", std::to_string(kMaxClonedElements)));
            }
        }
        std::vector<host::Node> chain;
        return resolve(recursive, chain);
    } catch (const CloneResolutionError& e) {
        // The clones further down are copies the user never sees: the message names the
        // clone the user drew.
        throw CloneResolutionError(message_text(e.what(), false));
    }
}

std::vector<host::Node> Clone::resolve(bool recursive, std::vector<host::Node>& chain) const {
    host::Node parent = node.parent();
    host::Node src = source();
    if (!parent || !src) throw std::logic_error("a clone needs a parent and a source in the document");

    // A link back to the clone itself, to one of its containers (the root too, which has no
    // parent to place a copy in), or to a source already being resolved further up would copy
    // itself without end.
    const bool loops =
        src == node || src.is_ancestor_of(node) || std::find(chain.begin(), chain.end(), src) != chain.end();
    if (loops) {
        throw CloneResolutionError(
            _("This clone, or a clone it shows, links to itself or to a group that contains it and cannot be "
              "stitched."));
    }
    if (!src.parent()) throw std::logic_error("the source of a clone needs a parent");
    // Each clone in a chain of clones is resolved inside the one that links to it; a bound
    // keeps a crafted chain from exhausting the stack.
    if (chain.size() >= kMaxCloneNesting) {
        throw CloneResolutionError(_("This clone links to clones nested too deeply and cannot be stitched."));
    }
    chain.push_back(src);

    std::vector<std::pair<host::Node, host::Node>> pairs;
    host::Node copy = copy_subtree(src, pairs);
    parent.append(copy);  // copied ids are taken, so every copied element gets its own
    std::unordered_map<std::string, std::string> new_ids;
    for (const auto& [original, copied] : pairs) {
        const auto old_id = original.id();
        const auto new_id = copied.id();
        if (old_id && new_id) new_ids.emplace("#" + *old_id, "#" + *new_id);
    }
    for (host::Node n : copy.self_and_descendants()) {
        for (std::string_view attribute : {CONNECTION_START, CONNECTION_END}) {
            const auto value = n.get(attribute);
            if (!value) continue;
            if (const auto it = new_ids.find(*value); it != new_ids.end()) n.set(attribute, it->second);
        }
    }
    CommandIndexScope::copy_added(copy);

    std::vector<host::Node> extra;  // command groups of a nested clone that stands in for the root
    try {
        if (recursive) {
            src.parent().append(copy);
            if (is_clone(copy)) {
                Clone inner(copy, node_elements_);
                std::vector<host::Node> resolved = inner.resolve(true, chain);
                host::Node replacement = resolved.front();
                copy.replace_with(replacement);
                copy = replacement;
                extra.assign(resolved.begin() + 1, resolved.end());
            } else {
                std::vector<host::Node> nested;
                for (const host::Node& n : copy.descendants())
                    if (is_clone(n)) nested.push_back(n);
                for (host::Node n : nested) {
                    if (!n.is_attached() || !copy.is_ancestor_of(n)) continue;
                    Clone inner(n, node_elements_);
                    std::vector<host::Node> resolved = inner.resolve(true, chain);
                    n.replace_with(resolved.front());
                }
            }
            copy.remove();
        }
    } catch (...) {
        // A nested link that cannot be resolved leaves nothing of this copy behind.
        copy.remove();
        for (host::Node group : extra) group.remove();
        chain.pop_back();
        throw;
    }
    parent.append(copy);
    for (host::Node group : extra) parent.append(group);

    const host::Transform placement =
        node.transform() * host::Transform::translate(number_attribute(node, "x"), number_attribute(node, "y"));
    const bool symbol = copy.has_tag(SVG_SYMBOL_TAG);
    if (symbol) {
        for (host::Node child : copy.children()) child.set_transform(placement * child.transform());
    } else {
        copy.set_transform(placement * copy.transform());
    }

    host::Style style = host::node_style(node);
    style.update(host::node_style(copy));
    host::set_node_style(copy, style);

    const host::Transform s = symbol ? parent.composed_transform() : src.parent().composed_transform();
    const host::Transform angle_transform = node.composed_transform() * host::inverse(s);
    adjust_fill_angles(*this, copy, angle_transform);

    point_command_symbols_up(copy);

    std::vector<host::Node> result{copy};
    result.insert(result.end(), extra.begin(), extra.end());
    for (const Command& command : find_commands(src)) result.push_back(command.clone(copy));
    chain.pop_back();
    return result;
}

Clone::Elements::Elements(const Clone& clone) : resolution_(clone.resolve_clone()) {
    try {
        for (const host::Node& n : iterate_nodes(resolution_.front())) {
            std::vector<ElementPtr> more = clone.node_elements_(n);
            elements_.insert(elements_.end(), std::make_move_iterator(more.begin()),
                             std::make_move_iterator(more.end()));
        }
    } catch (...) {
        for (host::Node n : resolution_) n.remove();
        throw;
    }
}

Clone::Elements::~Elements() {
    for (host::Node n : resolution_) {
        // Taking a node out of the tree files it among the document's detached nodes, which may
        // find no memory; the copy then stays, and the run is already failing.
        try {
            n.remove();
        } catch (...) {}
    }
}

// ---------------------------------------------------------------------------
// Stitching

std::vector<StitchGroup> Clone::to_stitch_groups(const StitchGroup* last_stitch_group,
                                                 const EmbroideryElement* next_element) {
    if (!clone()) return {};
    Elements scope(*this);
    const auto& elements = scope.elements();
    std::vector<std::optional<FillStitch::PreparedShape>> prepared;
    {
        std::lock_guard lock(ends_mutex_);
        prepared = std::move(prepared_shapes_);
        prepared_shapes_.clear();
    }
    if (prepared.size() == elements.size()) {
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const auto* fill = dynamic_cast<const FillStitch*>(elements[i].get());
            if (fill && prepared[i]) fill->adopt_prepared_shape(std::move(*prepared[i]));
        }
    }
    prepared.clear();
    std::vector<StitchGroup> groups;
    const StitchGroup* last = last_stitch_group;
    const std::size_t ahead = fill_shapes_ahead();
    // The copy stays as it is while its elements are embroidered: they may be sewn ahead.
    SewingAhead sewing(elements, SewingAhead::default_depth(), next_element);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        prepare_fill_shapes(elements, i, i + 1 + ahead);
        std::vector<StitchGroup> produced = sewing.embroider(i, last);
        if (produced.empty()) continue;
        groups.insert(groups.end(), std::make_move_iterator(produced.begin()), std::make_move_iterator(produced.end()));
        last = &groups.back();
    }
    return groups;
}

const Clone::Ends& Clone::ends() const {
    std::lock_guard lock(ends_mutex_);
    if (!ends_) {
        Ends e;
        Elements scope(*this);
        const auto& elements = scope.elements();
        if (elements.empty()) {
            e.color = placeholder_color();
        } else {
            e.color = elements.front()->color();
            e.first_stitch = elements.front()->first_stitch();
            e.uses_previous_stitch = elements.front()->uses_previous_stitch();
            e.uses_next_element = elements.back()->uses_next_element();
        }
        // The copy is resolved here for the element before this clone; stitching it resolves
        // it again, and can use the shapes begun now.
        prepared_shapes_.clear();
        for (const ElementPtr& element : elements) {
            std::optional<FillStitch::PreparedShape> shape;
            if (const auto* fill = dynamic_cast<const FillStitch*>(element.get())) {
                fill->prepare_shape();
                shape = fill->take_prepared_shape();
            }
            prepared_shapes_.push_back(std::move(shape));
        }
        ends_ = std::move(e);
    }
    return *ends_;
}

std::optional<ElementPaint> Clone::color() const { return ends().color; }
std::optional<Point> Clone::first_stitch() const { return ends().first_stitch; }
bool Clone::uses_previous_stitch() const { return ends().uses_previous_stitch; }
bool Clone::uses_next_element() const { return ends().uses_next_element; }

Clone::json Clone::get_cache_key_data(const std::optional<Stitch>& previous_stitch,
                                      const EmbroideryElement* next_element) const {
    json keys = json::array();
    const host::Node src = source();
    if (!src) return keys;
    std::vector<host::Node> shapes;
    if (is_stitchable_shape(src)) {
        shapes.push_back(src);
    } else if (src.has_tag(SVG_GROUP_TAG)) {
        for (const host::Node& n : src.descendants())
            if (is_stitchable_shape(n)) shapes.push_back(n);
    }
    for (const host::Node& shape : shapes)
        for (const ElementPtr& element : node_elements_(shape))
            keys.push_back(element->get_cache_key(previous_stitch, next_element));

    // The keys above say what is copied but not where the copy lands: clones of one source
    // at different places would share their stitches. So the placement goes in as well: the
    // clone's transform with its ancestors', its x and y, and the frame of the source's
    // parent, against which the copy's fill angles are turned.
    const auto matrix = [](const host::Transform& t) { return json::array({t.a, t.b, t.c, t.d, t.e, t.f}); };
    json placement =
        json::array({matrix(node.composed_transform()), number_attribute(node, "x"), number_attribute(node, "y")});
    if (const host::Node parent = src.parent()) placement.push_back(matrix(parent.composed_transform()));
    keys.push_back(std::move(placement));
    return keys;
}

Geometry Clone::shape() const {
    const host::CubicSuperPath path =
        host::CubicSuperPath(host::element_path(node)).transform(node.composed_transform());
    std::vector<Geometry> lines;
    if (!path.empty()) {
        for (const host::CspNode& n : path.front())
            lines.push_back(Geometry::line_string({{n[0].x, n[0].y}, {n[1].x, n[1].y}, {n[2].x, n[2].y}}));
    }
    return Geometry::multi_line_string(std::move(lines));
}

Point Clone::center() const { return bounding_box_center(node); }

std::vector<ValidationMessagePtr> Clone::validation_warnings() const {
    return {std::make_shared<CloneWarning>(center())};
}

}  // namespace korvanell
