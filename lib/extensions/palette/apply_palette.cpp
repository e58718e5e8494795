#include "lib/extensions/palette/apply_palette.h"

#include "host/color.h"
#include "host/gradient.h"
#include "host/json.h"
#include "host/style.h"
#include "lib/elements/clone.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/extensions/utils/small_windows.h"
#include "lib/gui/abort_message_request.h"
#include "lib/i18n.h"
#include "lib/svg/tags.h"
#include "lib/tartan/palette.h"
#include "lib/tartan/utils.h"
#include "lib/threads/catalog.h"

namespace korvanell {

namespace {

// The text of the palette thread nearest to the colour ("#" and upper-case digits).
std::string nearest_text(const ThreadPalette& palette, const ThreadColor& color) {
    return palette.nearest_color(color).value_or(color).to_hex_str();
}

void set_style_property(host::Node node, std::string_view property, const std::string& value) {
    host::Style style = host::node_style(node);
    style.set(property, value);
    host::set_node_style(node, style);
}

// Every stop of the gradient (or of the gradient it takes its stops from) gets its nearest
// thread as `stop-color` in its style; a colour given as an attribute is read as well.
void recolor_gradient(const host::LinearGradient& gradient, const ThreadPalette& palette) {
    for (const host::GradientStop& stop : gradient.stops()) {
        const auto color = host::Color::try_parse(stop.color);
        if (!color || !stop.node) continue;
        set_style_property(stop.node, "stop-color", nearest_text(palette, ThreadColor(*color)));
    }
}

// The stripes of a tartan outline's sett take their nearest threads.
void recolor_tartan(host::Node node, const ThreadPalette& palette) {
    tartan::Settings settings = tartan::get_tartan_settings(node);
    const auto code = settings.find("palette");
    if (code == settings.end() || !code->is_string()) return;
    tartan::Palette sett;
    sett.update_from_code(code->get<std::string>());
    sett.apply_palette(palette);
    settings["palette"] = sett.palette_code;
    node.set(KORVANELL_TARTAN, host::json_dumps(settings));
}

}  // namespace

void ApplyPalette::effect() {
    // The whole document is recoloured, whatever was selected.
    document->set_selection(std::vector<host::Node>{});
    if (!get_elements()) {
        show_abort_message(_("There is no stitchable element in the document."), std::string(APPLY_PALETTE_DOCS_URL));
        return;
    }
    ApplyPaletteApp app;
    if (app.palette) apply_palette(*app.palette);
}

bool ApplyPalette::apply_palette(const std::string& name) {
    const ThreadPalette* palette = thread_catalog().get_palette_by_name(name);
    if (!palette) {
        host::errormsg(_("Korvanell cannot find this color palette:") + " " + name);
        return false;
    }
    apply_palette(*palette);
    return true;
}

void ApplyPalette::apply_palette(const ThreadPalette& palette) {
    for (const auto& element : elements) {
        if (dynamic_cast<const Clone*>(element.get())) continue;
        if (const auto* fill = dynamic_cast<const FillStitch*>(element.get())) {
            if (const auto gradient = fill->gradient()) {
                recolor_gradient(*gradient, palette);
                continue;
            }
            // Only a plain colour is replaced: a pattern or another kind of gradient stays.
            const auto paint = fill->fill_color();
            if (paint && paint->is_color())
                set_style_property(fill->node, "fill", nearest_text(palette, fill->thread_color()));
            if (fill->node.has(KORVANELL_TARTAN)) recolor_tartan(fill->node, palette);
        } else if (dynamic_cast<const SatinColumn*>(element.get()) || dynamic_cast<const Stroke*>(element.get())) {
            const auto paint = element->stroke_color();
            if (paint && paint->is_color())
                set_style_property(element->node, "stroke", nearest_text(palette, ThreadColor(*paint->color)));
        }
    }
    get_korvanell_metadata().set("thread-palette", palette.name());
}

}  // namespace korvanell
