#include "lib/extensions/registry.h"

#include "lib/extensions/about.h"
#include "lib/extensions/apply_attribute.h"
#include "lib/extensions/apply_palette.h"
#include "lib/extensions/apply_threadlist.h"
#include "lib/extensions/auto_run.h"
#include "lib/extensions/auto_satin.h"
#include "lib/extensions/batch_lettering.h"
#include "lib/extensions/break_apart.h"
#include "lib/extensions/cleanup.h"
#include "lib/extensions/commands_scale_symbols.h"
#include "lib/extensions/cross_stitch_assistant.h"
#include "lib/extensions/cut_satin.h"
#include "lib/extensions/cutwork_segmentation.h"
#include "lib/extensions/density_map.h"
#include "lib/extensions/display_stacking_order.h"
#include "lib/extensions/duplicate_params.h"
#include "lib/extensions/element_info.h"
#include "lib/extensions/fill_to_satin.h"
#include "lib/extensions/fill_to_stroke.h"
#include "lib/extensions/flip.h"
#include "lib/extensions/generate_palette.h"
#include "lib/extensions/global_commands.h"
#include "lib/extensions/gradient_blocks.h"
#include "lib/extensions/input.h"
#include "lib/extensions/install.h"
#include "lib/extensions/jump_to_stroke.h"
#include "lib/extensions/jump_to_trim.h"
#include "lib/extensions/knockdown_fill.h"
#include "lib/extensions/layer_commands.h"
#include "lib/extensions/lettering.h"
#include "lib/extensions/lettering_along_path.h"
#include "lib/extensions/lettering_custom_font_dir.h"
#include "lib/extensions/lettering_edit_json.h"
#include "lib/extensions/lettering_font_sample.h"
#include "lib/extensions/lettering_force_lock_stitches.h"
#include "lib/extensions/lettering_generate_json.h"
#include "lib/extensions/lettering_organize_glyphs.h"
#include "lib/extensions/lettering_remove_kerning.h"
#include "lib/extensions/lettering_set_color_sort_index.h"
#include "lib/extensions/lettering_svg_font_to_layers.h"
#include "lib/extensions/letters_to_font.h"
#include "lib/extensions/object_commands.h"
#include "lib/extensions/object_commands_toggle_visibility.h"
#include "lib/extensions/outline.h"
#include "lib/extensions/output.h"
#include "lib/extensions/palette_split_text.h"
#include "lib/extensions/palette_to_text.h"
#include "lib/extensions/params.h"
#include "lib/extensions/png_realistic.h"
#include "lib/extensions/png_simple.h"
#include "lib/extensions/preferences.h"
#include "lib/extensions/print_pdf.h"
#include "lib/extensions/redwork.h"
#include "lib/extensions/remove_duplicated_points.h"
#include "lib/extensions/remove_embroidery_settings.h"
#include "lib/extensions/reorder.h"
#include "lib/extensions/satin_multicolor.h"
#include "lib/extensions/satin_to_stroke.h"
#include "lib/extensions/select_elements.h"
#include "lib/extensions/selection_to_marker.h"
#include "lib/extensions/sew_stack_editor.h"
#include "lib/extensions/simulator.h"
#include "lib/extensions/stitch_plan_preview.h"
#include "lib/extensions/stitch_plan_preview_undo.h"
#include "lib/extensions/stroke_to_lpe_satin.h"
#include "lib/extensions/stroke_to_satin.h"
#include "lib/extensions/tartan.h"
#include "lib/extensions/test_swatches.h"
#include "lib/extensions/thread_list.h"
#include "lib/extensions/transform_elements.h"
#include "lib/extensions/troubleshoot.h"
#include "lib/extensions/unlink_clone.h"
#include "lib/extensions/update_svg.h"
#include "lib/extensions/zigzag_line_to_satin.h"
#include "lib/extensions/zip.h"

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
