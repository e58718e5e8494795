#include "lib/extensions/registry.h"

#include "lib/extensions/cleanup/cleanup.h"
#include "lib/extensions/cleanup/remove_duplicated_points.h"
#include "lib/extensions/cleanup/remove_embroidery_settings.h"
#include "lib/extensions/cleanup/update_svg.h"
#include "lib/extensions/edit/apply_attribute.h"
#include "lib/extensions/edit/duplicate_params.h"
#include "lib/extensions/edit/jump_to_trim.h"
#include "lib/extensions/edit/reorder.h"
#include "lib/extensions/edit/transform_elements.h"
#include "lib/extensions/edit/unlink_clone.h"
#include "lib/extensions/export/input.h"
#include "lib/extensions/export/output.h"
#include "lib/extensions/export/png_realistic.h"
#include "lib/extensions/export/png_simple.h"
#include "lib/extensions/export/thread_list.h"
#include "lib/extensions/export/zip.h"
#include "lib/extensions/fill/break_apart.h"
#include "lib/extensions/fill/cross_stitch_assistant.h"
#include "lib/extensions/fill/fill_to_stroke.h"
#include "lib/extensions/fill/gradient_blocks.h"
#include "lib/extensions/fill/knockdown_fill.h"
#include "lib/extensions/fill/tartan.h"
#include "lib/extensions/inspect/density_map.h"
#include "lib/extensions/inspect/display_stacking_order.h"
#include "lib/extensions/inspect/element_info.h"
#include "lib/extensions/inspect/select_elements.h"
#include "lib/extensions/inspect/simulator.h"
#include "lib/extensions/inspect/stitch_plan_preview.h"
#include "lib/extensions/inspect/stitch_plan_preview_undo.h"
#include "lib/extensions/inspect/troubleshoot.h"
#include "lib/extensions/lettering/batch_lettering.h"
#include "lib/extensions/lettering/lettering.h"
#include "lib/extensions/lettering/lettering_along_path.h"
#include "lib/extensions/lettering/lettering_custom_font_dir.h"
#include "lib/extensions/lettering/lettering_edit_json.h"
#include "lib/extensions/lettering/lettering_font_sample.h"
#include "lib/extensions/lettering/lettering_force_lock_stitches.h"
#include "lib/extensions/lettering/lettering_generate_json.h"
#include "lib/extensions/lettering/lettering_organize_glyphs.h"
#include "lib/extensions/lettering/lettering_remove_kerning.h"
#include "lib/extensions/lettering/lettering_set_color_sort_index.h"
#include "lib/extensions/lettering/lettering_svg_font_to_layers.h"
#include "lib/extensions/lettering/letters_to_font.h"
#include "lib/extensions/palette/apply_palette.h"
#include "lib/extensions/palette/apply_threadlist.h"
#include "lib/extensions/palette/generate_palette.h"
#include "lib/extensions/palette/install.h"
#include "lib/extensions/palette/palette_split_text.h"
#include "lib/extensions/palette/palette_to_text.h"
#include "lib/extensions/print/print_pdf.h"
#include "lib/extensions/satin/auto_satin.h"
#include "lib/extensions/satin/cut_satin.h"
#include "lib/extensions/satin/fill_to_satin.h"
#include "lib/extensions/satin/flip.h"
#include "lib/extensions/satin/satin_multicolor.h"
#include "lib/extensions/satin/satin_to_stroke.h"
#include "lib/extensions/satin/stroke_to_lpe_satin.h"
#include "lib/extensions/satin/stroke_to_satin.h"
#include "lib/extensions/satin/zigzag_line_to_satin.h"
#include "lib/extensions/settings/about.h"
#include "lib/extensions/settings/params.h"
#include "lib/extensions/settings/preferences.h"
#include "lib/extensions/settings/sew_stack_editor.h"
#include "lib/extensions/settings/test_swatches.h"
#include "lib/extensions/stroke/auto_run.h"
#include "lib/extensions/stroke/cutwork_segmentation.h"
#include "lib/extensions/stroke/jump_to_stroke.h"
#include "lib/extensions/stroke/outline.h"
#include "lib/extensions/stroke/redwork.h"
#include "lib/extensions/symbols/commands_scale_symbols.h"
#include "lib/extensions/symbols/global_commands.h"
#include "lib/extensions/symbols/layer_commands.h"
#include "lib/extensions/symbols/object_commands.h"
#include "lib/extensions/symbols/object_commands_toggle_visibility.h"
#include "lib/extensions/symbols/selection_to_marker.h"

namespace korvanell {

const std::vector<CommandEntry>& extensions() {
    // One line per command class, in the order of the command list.
    static const std::vector<CommandEntry> registry = {
        KORVANELL_COMMAND(CutSatin),
        KORVANELL_COMMAND(Flip),
        KORVANELL_COMMAND(Input),
        KORVANELL_COMMAND(LetteringOrganizeGlyphs),
        KORVANELL_COMMAND(Output),
        KORVANELL_COMMAND(SatinToStroke),
        KORVANELL_COMMAND(StrokeToLpeSatin),
        KORVANELL_COMMAND(StrokeToSatin),
        KORVANELL_COMMAND(UpdateSvg),
        KORVANELL_COMMAND(ZigzagLineToSatin),
        KORVANELL_COMMAND(LayerCommands),
        KORVANELL_COMMAND(GlobalCommands),
        KORVANELL_COMMAND(ObjectCommands),
        KORVANELL_COMMAND(ObjectCommandsToggleVisibility),
        KORVANELL_COMMAND(CommandsScaleSymbols),
        KORVANELL_COMMAND(AutoRun),
        KORVANELL_COMMAND(AutoSatin),
        KORVANELL_COMMAND(Redwork),
        KORVANELL_COMMAND(ThreadList),
        KORVANELL_COMMAND(PngRealistic),
        KORVANELL_COMMAND(PngSimple),
        KORVANELL_COMMAND(Zip),
        KORVANELL_COMMAND(StitchPlanPreview),
        KORVANELL_COMMAND(StitchPlanPreviewUndo),
        KORVANELL_COMMAND(DensityMap),
        KORVANELL_COMMAND(Simulator),
        KORVANELL_COMMAND(Print),
        KORVANELL_COMMAND(Preferences),
        KORVANELL_COMMAND(About),
        KORVANELL_COMMAND(LetteringGenerateJson),
        KORVANELL_COMMAND(LetteringSvgFontToLayers),
        KORVANELL_COMMAND(LetteringRemoveKerning),
        KORVANELL_COMMAND(LetteringEditJson),
        KORVANELL_COMMAND(LettersToFont),
        KORVANELL_COMMAND(LetteringCustomFontDir),
        KORVANELL_COMMAND(LetteringForceLockStitches),
        KORVANELL_COMMAND(LetteringSetColorSortIndex),
        KORVANELL_COMMAND(Lettering),
        KORVANELL_COMMAND(LetteringFontSample),
        KORVANELL_COMMAND(BreakApart),
        KORVANELL_COMMAND(Outline),
        KORVANELL_COMMAND(RemoveDuplicatedPoints),
        KORVANELL_COMMAND(CutworkSegmentation),
        KORVANELL_COMMAND(KnockdownFill),
        KORVANELL_COMMAND(GradientBlocks),
        KORVANELL_COMMAND(Params),
        KORVANELL_COMMAND(Tartan),
        KORVANELL_COMMAND(FillToStroke),
        KORVANELL_COMMAND(FillToSatin),
        KORVANELL_COMMAND(SatinMulticolor),
        KORVANELL_COMMAND(SewStackEditor),
        KORVANELL_COMMAND(Cleanup),
        KORVANELL_COMMAND(ApplyAttribute),
        KORVANELL_COMMAND(DuplicateParams),
        KORVANELL_COMMAND(RemoveEmbroiderySettings),
        KORVANELL_COMMAND(TransformElements),
        KORVANELL_COMMAND(Reorder),
        KORVANELL_COMMAND(UnlinkClone),
        KORVANELL_COMMAND(SelectionToAnchorLine),
        KORVANELL_COMMAND(SelectionToGuideLine),
        KORVANELL_COMMAND(SelectionToPattern),
        KORVANELL_COMMAND(SelectElements),
        KORVANELL_COMMAND(BatchLettering),
        KORVANELL_COMMAND(LetteringAlongPath),
        KORVANELL_COMMAND(ApplyPalette),
        KORVANELL_COMMAND(ApplyThreadlist),
        KORVANELL_COMMAND(GeneratePalette),
        KORVANELL_COMMAND(PaletteSplitText),
        KORVANELL_COMMAND(PaletteToText),
        KORVANELL_COMMAND(Install),
        KORVANELL_COMMAND(InstallCustomPalette),
        KORVANELL_COMMAND(CrossStitchAssistant),
        KORVANELL_COMMAND(JumpToStroke),
        KORVANELL_COMMAND(JumpToTrim),
        KORVANELL_COMMAND(Troubleshoot),
        KORVANELL_COMMAND(ElementInfo),
        KORVANELL_COMMAND(DisplayStackingOrder),
        KORVANELL_COMMAND(TestSwatches),
    };
    return registry;
}

std::string class_name_for_command(std::string_view command_name) {
    std::string out;
    out.reserve(command_name.size());
    bool previous_is_letter = false;
    for (char c : command_name) {
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        if (upper || lower) {
            if (previous_is_letter) {
                out += upper ? static_cast<char>(c - 'A' + 'a') : c;
            } else {
                out += lower ? static_cast<char>(c - 'a' + 'A') : c;
            }
            previous_is_letter = true;
        } else {
            previous_is_letter = false;
            if (c != '_') out += c;
        }
    }
    return out;
}

const CommandEntry* find_command_class(std::string_view class_name, const std::vector<CommandEntry>& registry) {
    for (const auto& entry : registry) {
        if (entry.class_name == class_name) return &entry;
    }
    return nullptr;
}

}  // namespace korvanell
