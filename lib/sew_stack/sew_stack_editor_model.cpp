/*
 * Works on several sew stacks in step, pairing their layers by position, and renders their
 * preview. check_same_layer_kinds establishes that the positions match. For a preview,
 * take_preview_snapshot merges the editors' changes into copies of the settings, and
 * SewStackPreview::render writes those copies onto its own document and stitches new stacks from
 * it. render_or_warn wraps such a render and turns failures into a warning.
 */
#include "lib/sew_stack/sew_stack_editor_model.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "host/index_path.h"
#include "host/json.h"
#include "lib/exceptions.h"
#include "lib/sew_stack/sew_stack.h"
#include "lib/sew_stack/stitch_layer_editor_model.h"
#include "lib/stitch_plan/stitch_plan.h"

namespace korvanell {

using json = nlohmann::ordered_json;

namespace {

std::vector<std::string> kinds_of(const SewStack& stack) {
    std::vector<std::string> kinds;
    kinds.reserve(stack.layers.size());
    // An unknown kind is an inert layer whatever its stored id: the id tells such layers apart.
    for (const auto& layer : stack.layers) kinds.push_back((layer->kind() ? "" : "?") + layer->layer_id());
    return kinds;
}

}  // namespace

void check_same_layer_kinds(const std::vector<SewStack*>& stacks) {
    if (stacks.empty()) return;
    const std::vector<std::string> first = kinds_of(*stacks.front());
    for (const SewStack* stack : stacks) {
        if (kinds_of(*stack) != first) throw std::logic_error(std::string(MIXED_LAYER_KINDS_ERROR));
    }
}

// The result suits SewStack::move_layer, which also removes before it inserts. With three layers,
// dragging 0 to the empty row 3 gives 2; dragging 1 onto row 1 or 2 gives 1, which can_move then
// refuses.
std::size_t drop_index(std::size_t from, std::size_t row) { return row > from ? row - 1 : row; }

bool can_move(std::size_t from, std::size_t to, std::size_t layer_count) {
    return from < layer_count && to < layer_count && from != to;
}

bool layer_shown(const std::vector<SewStack*>& stacks, std::size_t index) {
    for (const SewStack* stack : stacks) {
        if (index < stack->layers.size() && stack->layers[index]->enabled()) return true;
    }
    return false;
}

TriState sew_stack_only_state(const std::vector<SewStack*>& stacks) {
    std::size_t set = 0;
    for (const SewStack* stack : stacks) set += stack->sew_stack_only;
    // Tested before the comparison with the size: with no stacks both are 0 and the box would show
    // as checked.
    if (set == 0) return TriState::unchecked;
    return set == stacks.size() ? TriState::checked : TriState::undetermined;
}

// Changes the live layers alone; SewStack::save still has to write them to the shapes.
void apply_editor_changes(const std::vector<SewStack*>& stacks,
                          const std::vector<const StitchLayerEditorModel*>& editors) {
    for (SewStack* stack : stacks) {
        for (std::size_t i = 0; i < editors.size() && i < stack->layers.size(); ++i) {
            if (editors[i]) editors[i]->update_layer(*stack->layers[i]);
        }
    }
}

SewStackPreviewSnapshot take_preview_snapshot(const std::vector<SewStack*>& stacks,
                                              const std::vector<const StitchLayerEditorModel*>& editors,
                                              std::optional<std::size_t> selected_row, bool single_layer) {
    SewStackPreviewSnapshot snapshot;
    snapshot.single_layer = single_layer;
    snapshot.layer = selected_row.value_or(0);
    std::vector<json> changes;
    changes.reserve(editors.size());
    // A position without an editor gets an empty object, so that changes keeps the same indices as
    // the layers.
    for (const StitchLayerEditorModel* editor : editors) changes.push_back(editor ? editor->changes() : json::object());
    snapshot.stacks.reserve(stacks.size());
    for (const SewStack* stack : stacks) {
        json layers = json::array();
        for (std::size_t i = 0; i < stack->layers.size(); ++i) {
            json settings = stack->layers[i]->saved();
            // Settings that are no object go in unchanged: indexing a list or a number by a text
            // key would throw.
            if (i < changes.size() && settings.is_object()) {
                for (const auto& [key, value] : changes[i].items()) settings[key] = value;
            }
            layers.push_back(std::move(settings));
        }
        // Starts from the stored object so that its other keys survive; its layers alone are
        // replaced.
        json object = stack->config.data().is_object() ? stack->config.data() : json::object();
        object["layers"] = std::move(layers);
        snapshot.stacks.push_back(std::move(object));
    }
    return snapshot;
}

std::shared_ptr<const StitchPlan> render_or_warn(const std::function<std::shared_ptr<const StitchPlan>()>& render,
                                                 const std::function<void(std::string)>& show_warning) {
    std::string failure;
    try {
        return render();
    } catch (const KorvanellException& error) {
        failure = error.what();
    } catch (const std::exception&) {
        failure = format_uncaught_exception();
    }
    show_warning(std::move(failure));
    return nullptr;
}

// The copy finds each shape by its index path, so document_text must have the same element tree as
// the document the stacks belong to. The stacks are read here and not again in render.
SewStackPreview::SewStackPreview(const std::string& document_text, const std::vector<SewStack*>& stacks,
                                 std::optional<double> collapse_len_mm, std::optional<double> min_stitch_len_mm)
    : document_(host::Document::parse(document_text)),
      collapse_len_mm_(collapse_len_mm),
      min_stitch_len_mm_(min_stitch_len_mm) {
    nodes_.reserve(stacks.size());
    for (const SewStack* stack : stacks)
        nodes_.push_back(host::node_at_index_path(*document_, host::index_path(stack->node)));
}

SewStackPreview::~SewStackPreview() = default;

std::shared_ptr<const StitchPlan> SewStackPreview::render(const SewStackPreviewSnapshot& snapshot) {
    std::vector<StitchGroup> groups;
    for (std::size_t s = 0; s < snapshot.stacks.size() && s < nodes_.size(); ++s) {
        host::Node node = nodes_[s];
        // nodes_ keeps a place for a shape that was not found, so index s means the same stack in
        // both lists.
        if (!node) continue;
        // The worker's private stack: the snapshot's settings stored on the copy's shape, so
        // that the stack reads them and its cache key follows them.
        node.set("korvanell:sew_stack", host::json_dumps(snapshot.stacks[s]));
        SewStack stack(node);
        std::vector<StitchGroup> produced;
        // A single layer is stitched on its own: with no previous group, and without the enabled()
        // test of SewStack::to_stitch_groups.
        if (snapshot.single_layer) {
            if (snapshot.layer < stack.layers.size())
                produced = stack.layers[snapshot.layer]->embroider(nullptr, nullptr);
        } else {
            // The last group of the stacks before goes in as the previous one; the pointer is used
            // before the pushes below can move the groups.
            produced = stack.embroider(groups.empty() ? nullptr : &groups.back(), nullptr);
        }
        for (StitchGroup& group : produced) groups.push_back(std::move(group));
        check_stop_flag();
    }
    if (groups.empty()) return nullptr;
    return std::make_shared<const StitchPlan>(
        stitch_groups_to_stitch_plan(std::move(groups), collapse_len_mm_, min_stitch_len_mm_));
}

}  // namespace korvanell
