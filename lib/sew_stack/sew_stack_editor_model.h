#pragma once

// What the stitch-layer editor window knows without its widgets. The window edits the stacks
// of several shapes at once: position i of its layer list stands for layer i of every stack,
// so the stacks must hold the same layer kinds in the same order.
//
// The live preview never touches the window's stacks or editors: on every refresh the GUI
// thread takes a snapshot (each stack's settings with the editors' changes applied, the
// selected row and the preview mode), and the worker stitches private stacks built from it
// on a copy of the document of its own.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/document.h"

namespace korvanell {

class SewStack;
class StitchLayerEditorModel;
class StitchPlan;

inline constexpr std::string_view MIXED_LAYER_KINDS_ERROR =
    "SewStackPanel: internal error: sew stacks do not all have the same layer types";

// Throws std::logic_error with MIXED_LAYER_KINDS_ERROR when the stacks' layer kinds differ
// in kind or order. A layer of a kind this build does not know counts by its stored id.
void check_same_layer_kinds(const std::vector<SewStack*>& stacks);

// The index a layer dragged from row `from` and dropped on row `row` moves to: the row's own
// index, less one when the row lies after the dragged one (the layer leaves its place first).
// Dropping on the empty row below the last layer makes the layer the last.
std::size_t drop_index(std::size_t from, std::size_t row);

// Whether a move between these indices changes anything that exists.
bool can_move(std::size_t from, std::size_t to, std::size_t layer_count);

// The visibility box of position i: checked when the layer is enabled in at least one stack.
bool layer_shown(const std::vector<SewStack*>& stacks, std::size_t index);

enum class TriState { unchecked, checked, undetermined };

// "Sew stack only": checked when every stack has the flag, unchecked when none has it,
// undetermined otherwise (and unchecked for no stacks).
TriState sew_stack_only_state(const std::vector<SewStack*>& stacks);

// The editors (one per position; null where the layer kind has none) copy the values the
// user changed into layer i of every stack.
void apply_editor_changes(const std::vector<SewStack*>& stacks,
                          const std::vector<const StitchLayerEditorModel*>& editors);

struct SewStackPreviewSnapshot {
    // Per stack, the `sew_stack` object to stitch: the stored object with the current layers.
    std::vector<nlohmann::ordered_json> stacks;
    // Stitch only the layer at `layer` of every stack, else the whole stacks.
    bool single_layer = false;
    std::size_t layer = 0;
};

// Taken on the GUI thread. The editors' changes are applied to copies of the layers'
// settings; the stacks themselves are left as they are. With single-layer preview and no
// selected row the first layer is previewed.
SewStackPreviewSnapshot take_preview_snapshot(const std::vector<SewStack*>& stacks,
                                              const std::vector<const StitchLayerEditorModel*>& editors,
                                              std::optional<std::size_t> selected_row, bool single_layer);

// Runs one preview render on the worker. A failure's text goes to `show_warning` (a
// KorvanellException's own text, else the error report) and nothing is returned; a stop
// request (ExitThread) and an exit request pass through.
std::shared_ptr<const StitchPlan> render_or_warn(const std::function<std::shared_ptr<const StitchPlan>()>& render,
                                                 const std::function<void(std::string)>& show_warning);

// The worker's side: a copy of the document with the edited shapes found again in it.
class SewStackPreview {
public:
    SewStackPreview(const std::string& document_text, const std::vector<SewStack*>& stacks,
                    std::optional<double> collapse_len_mm, std::optional<double> min_stitch_len_mm);
    ~SewStackPreview();

    // The plan of the snapshot, or null when it stitches nothing. Calls check_stop_flag after
    // each stack; the stitching's failures pass through.
    std::shared_ptr<const StitchPlan> render(const SewStackPreviewSnapshot& snapshot);

private:
    std::unique_ptr<host::Document> document_;
    // One per edited stack; an empty node when the shape could not be found again.
    std::vector<host::Node> nodes_;
    std::optional<double> collapse_len_mm_;
    std::optional<double> min_stitch_len_mm_;
};

}  // namespace korvanell
