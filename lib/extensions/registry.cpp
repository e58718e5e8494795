/*
 * Holds the table of commands and the two steps that lead from a typed command name to its entry.
 * A name such as cut_satin goes through class_name_for_command(), the resulting CutSatin goes to
 * find_command_class(), and the entry found there can build the command object through its create
 * function. The table is filled once, on the first call of extensions(), and is read-only
 * afterwards, so entries can be handed out by pointer. Filling it constructs no command object.
 * The name conversion does not consult the table, so a mistyped name shows up only as a failed
 * lookup.
 */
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

// Each macro line calls command_entry for its class, which checks at compile time which optional
// constants the class has, and stores the class name as text for the lookup. Renaming a class
// therefore also renames its command on the command line. Lines with one argument leave both menu
// and title empty, while Preferences passes an empty menu with a title, so the title is what tells
// an entry at the top of the menu from a command without a place there.
const std::vector<CommandEntry>& extensions() {
    // One line per command class, in the order of the command list, with its place in the
    // editor's menu: a submenu by what the commands are for, and a title a person reads.
    static const std::vector<CommandEntry> registry = {
        KORVANELL_COMMAND(CutSatin, "Tools: Satin", "Cut Satin Column"),
        KORVANELL_COMMAND(Flip, "Tools: Satin", "Flip Satin Column Rails"),
        KORVANELL_COMMAND(Input),
        KORVANELL_COMMAND(LetteringOrganizeGlyphs, "Font Management", "Organize Glyphs"),
        KORVANELL_COMMAND(Output),
        KORVANELL_COMMAND(SatinToStroke, "Tools: Satin", "Satin to Stroke"),
        KORVANELL_COMMAND(StrokeToLpeSatin, "Tools: Satin", "Stroke to Path Effect Satin"),
        KORVANELL_COMMAND(StrokeToSatin, "Tools: Satin", "Stroke to Satin"),
        KORVANELL_COMMAND(UpdateSvg, "Troubleshoot", "Update Document"),
        KORVANELL_COMMAND(ZigzagLineToSatin, "Tools: Satin", "Zigzag Line to Satin"),
        KORVANELL_COMMAND(LayerCommands, "Commands", "Add Layer Commands"),
        KORVANELL_COMMAND(GlobalCommands, "Commands", "Add Commands"),
        KORVANELL_COMMAND(ObjectCommands, "Commands", "Attach Commands to Selected Objects"),
        KORVANELL_COMMAND(ObjectCommandsToggleVisibility, "Commands", "Show or Hide Commands"),
        KORVANELL_COMMAND(CommandsScaleSymbols, "Commands", "Scale Command Symbols"),
        KORVANELL_COMMAND(AutoRun, "Tools: Stroke", "Auto-Route Running Stitch"),
        KORVANELL_COMMAND(AutoSatin, "Tools: Satin", "Auto-Route Satin Columns"),
        KORVANELL_COMMAND(Redwork, "Tools: Stroke", "Redwork"),
        KORVANELL_COMMAND(ThreadList),
        KORVANELL_COMMAND(PngRealistic),
        KORVANELL_COMMAND(PngSimple),
        KORVANELL_COMMAND(Zip),
        KORVANELL_COMMAND(StitchPlanPreview, "Preview and Print", "Stitch Plan Preview"),
        KORVANELL_COMMAND(StitchPlanPreviewUndo, "Preview and Print", "Undo Stitch Plan Preview"),
        KORVANELL_COMMAND(DensityMap, "Preview and Print", "Density Map"),
        KORVANELL_COMMAND(Simulator, "Preview and Print", "Simulator"),
        KORVANELL_COMMAND(Print, "Preview and Print", "Print"),
        KORVANELL_COMMAND(Preferences, "", "Preferences"),
        KORVANELL_COMMAND(About, "", "About"),
        KORVANELL_COMMAND(LetteringGenerateJson, "Font Management", "Generate JSON"),
        KORVANELL_COMMAND(LetteringSvgFontToLayers, "Font Management", "Convert SVG Font to Glyph Layers"),
        KORVANELL_COMMAND(LetteringRemoveKerning, "Font Management", "Remove Kerning"),
        KORVANELL_COMMAND(LetteringEditJson, "Font Management", "Edit JSON"),
        KORVANELL_COMMAND(LettersToFont, "Font Management", "Letters to Font"),
        KORVANELL_COMMAND(LetteringCustomFontDir, "Font Management", "Set Custom Font Directory"),
        KORVANELL_COMMAND(LetteringForceLockStitches, "Font Management", "Force Lock Stitches"),
        KORVANELL_COMMAND(LetteringSetColorSortIndex, "Font Management", "Set Color Sort Index"),
        KORVANELL_COMMAND(Lettering, "Lettering", "Lettering"),
        KORVANELL_COMMAND(LetteringFontSample, "Lettering", "Font Sample"),
        KORVANELL_COMMAND(BreakApart, "Tools: Fill", "Break Apart Fill Objects"),
        KORVANELL_COMMAND(Outline, "Tools: Stroke", "Outline"),
        KORVANELL_COMMAND(RemoveDuplicatedPoints, "Troubleshoot", "Remove Duplicated Points"),
        KORVANELL_COMMAND(CutworkSegmentation, "Tools: Stroke", "Cutwork Segmentation"),
        KORVANELL_COMMAND(KnockdownFill, "Tools: Fill", "Knockdown Fill"),
        KORVANELL_COMMAND(GradientBlocks, "Tools: Fill", "Gradient Blocks"),
        KORVANELL_COMMAND(Params, "", "Params"),
        KORVANELL_COMMAND(Tartan, "Tools: Fill", "Tartan"),
        KORVANELL_COMMAND(FillToStroke, "Tools: Fill", "Fill to Stroke"),
        KORVANELL_COMMAND(FillToSatin, "Tools: Satin", "Fill to Satin"),
        KORVANELL_COMMAND(SatinMulticolor, "Tools: Satin", "Multicolor Satin"),
        KORVANELL_COMMAND(SewStackEditor),
        KORVANELL_COMMAND(Cleanup, "Troubleshoot", "Cleanup Document"),
        KORVANELL_COMMAND(ApplyAttribute, "Edit", "Apply Attribute"),
        KORVANELL_COMMAND(DuplicateParams, "Edit", "Duplicate Params"),
        KORVANELL_COMMAND(RemoveEmbroiderySettings, "Edit", "Remove Embroidery Settings"),
        KORVANELL_COMMAND(TransformElements, "Edit", "Transform"),
        KORVANELL_COMMAND(Reorder, "Edit", "Restack in Selection Order"),
        KORVANELL_COMMAND(UnlinkClone, "Edit", "Unlink Clone"),
        KORVANELL_COMMAND(SelectionToAnchorLine, "Edit", "Selection to Anchor Line"),
        KORVANELL_COMMAND(SelectionToGuideLine, "Edit", "Selection to Guide Line"),
        KORVANELL_COMMAND(SelectionToPattern, "Edit", "Selection to Pattern"),
        KORVANELL_COMMAND(SelectElements, "Edit", "Select Embroidery Elements"),
        KORVANELL_COMMAND(BatchLettering),
        KORVANELL_COMMAND(LetteringAlongPath, "Lettering", "Lettering Along Path"),
        KORVANELL_COMMAND(ApplyPalette, "Thread Color Management", "Apply Palette"),
        KORVANELL_COMMAND(ApplyThreadlist, "Thread Color Management", "Apply Threadlist"),
        KORVANELL_COMMAND(GeneratePalette, "Thread Color Management", "Generate Color Palette"),
        KORVANELL_COMMAND(PaletteSplitText, "Thread Color Management", "Split Palette Text"),
        KORVANELL_COMMAND(PaletteToText, "Thread Color Management", "Palette to Text"),
        KORVANELL_COMMAND(Install, "", "Install Palettes and Symbols"),
        KORVANELL_COMMAND(InstallCustomPalette, "Thread Color Management", "Install Custom Palette"),
        KORVANELL_COMMAND(CrossStitchAssistant, "Tools: Fill", "Cross Stitch Assistant"),
        KORVANELL_COMMAND(JumpToStroke, "Tools: Stroke", "Jumps to Running Stitch"),
        KORVANELL_COMMAND(JumpToTrim, "Edit", "Jumps to Trims"),
        KORVANELL_COMMAND(Troubleshoot, "Troubleshoot", "Troubleshoot Objects"),
        KORVANELL_COMMAND(ElementInfo, "Troubleshoot", "Element Info"),
        KORVANELL_COMMAND(DisplayStackingOrder, "Preview and Print", "Display Stacking Order"),
        KORVANELL_COMMAND(TestSwatches, "Edit", "Test Swatches"),
    };
    // Returned by reference because find_command_class() gives out pointers into this vector; they
    // stay valid since the static table is const and is neither rebuilt nor moved while the
    // program runs.
    return registry;
}

// Works in one pass with a single bit of state, whether the previous character was a letter. For
// cut_satin, c starts a run and becomes C, u and t stay lower, the underscore ends the run and is
// dropped, and s becomes S, giving CutSatin. A class name typed as it stands does not survive:
// CutSatin is one run of letters and gives Cutsatin, which matches no entry. An empty name gives
// an empty string.
std::string class_name_for_command(std::string_view command_name) {
    std::string out;
    // Each input character adds at most one character to the result, so this reservation is enough
    // for the whole loop.
    out.reserve(command_name.size());
    // Starts false so that the very first letter counts as the start of a run and is upper-cased.
    bool previous_is_letter = false;
    for (char c : command_name) {
        // Comparing with the ASCII ranges keeps the result independent of the locale. Bytes of a
        // multi-byte UTF-8 character count as non-letters here, so they pass through unchanged and
        // end the current run.
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        if (upper || lower) {
            if (previous_is_letter) {
                // Inside a run capitals are lowered, so ZIP and zip both give Zip and the case
                // typed by the user does not matter within a word.
                out += upper ? static_cast<char>(c - 'A' + 'a') : c;
            } else {
                // The first letter of a run is raised whatever came before it, be it an
                // underscore, a digit or a hyphen.
                out += lower ? static_cast<char>(c - 'a' + 'A') : c;
            }
            previous_is_letter = true;
        } else {
            // Ending the run at every non-letter, not just at underscores, means that a2b gives
            // A2B. A class whose name has a lower-case letter right after a digit could therefore
            // not be reached from the command line.
            previous_is_letter = false;
            // Only underscores vanish. Other characters are kept, so cut-satin gives Cut-Satin and
            // fails the lookup instead of being taken for cut_satin. Repeated or trailing
            // underscores make no difference: cut__satin_ still gives CutSatin.
            if (c != '_') out += c;
        }
    }
    return out;
}

// Scans the vector from the front, which is enough for a short list searched by name. The result
// points into the registry passed in, so it must not outlive that vector, and a temporary vector
// must not be passed if the pointer is kept. With the default argument it points into the static
// table.
const CommandEntry* find_command_class(std::string_view class_name, const std::vector<CommandEntry>& registry) {
    for (const auto& entry : registry) {
        // The comparison is exact and case-sensitive, so a command name has to be converted first.
        // If a class were listed twice, the earlier entry would be returned and the later one
        // could not be reached by name.
        if (entry.class_name == class_name) return &entry;
    }
    // An unknown name is an ordinary result here, not an error, so callers must test for null
    // before they use the entry.
    return nullptr;
}

}  // namespace korvanell
