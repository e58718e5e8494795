/*
 * Turns a constant table of category ids and marked English names into one vector, built on the
 * first call and shared by reference with later callers.
 */
#include "lib/lettering/categories.h"

#include <array>
#include <utility>

#include "lib/i18n.h"

namespace korvanell {

std::string FontCategory::to_string() const { return "FontCategory(" + id + ", " + name + ")"; }

const std::vector<FontCategory>& FONT_CATEGORIES() {
    // The names are translated during this one initialisation and kept; a later localize() does
    // not change them.
    static const std::vector<FontCategory> categories = [] {
        // The array size must match the rows: one row too few would still compile and add a
        // category with an empty id.
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> table{{
            {"applique", N_("Applique")},
            {"crossstitch", N_("Cross Stitch")},
            {"display", N_("Display")},
            {"handwriting", N_("Handwriting")},
            {"italic", N_("Italic")},
            {"monogram", N_("Monogram")},
            {"multicolor", N_("Multicolor")},
            {"ripple", N_("Ripple Stitch")},
            {"running_stitch", N_("Running Stitch")},
            {"sans_serif", N_("Sans Serif")},
            {"satin", N_("Satin")},
            {"serif", N_("Serif")},
            {"tartan", N_("Tartan")},
            {"tiny", N_("Tiny")},
            {"arabic", N_("Script: arabic")},
            {"cyrillic", N_("Script: cyrillic")},
            {"greek", N_("Script: greek")},
            {"hebrew", N_("Script: hebrew")},
            {"japanese", N_("Script: japanese")},
            {"latin", N_("Script: latin")},
        }};
        std::vector<FontCategory> out;
        out.reserve(table.size());
        // N_ only marked the names above; the catalogue lookup happens here, and a name without
        // translation stays English.
        for (const auto& [id, name] : table) out.push_back({std::string(id), _(name)});
        return out;
    }();
    return categories;
}

}  // namespace korvanell
