/*
 * Builds the property trees that describe a stitch layer's settings and walks them depth first.
 * Each builder makes a new tree and returns it by value, so callers share no state and may change
 * what they get. The running-stitch tree takes in the path and randomization trees, and both ways
 * of reading a tree go through one recursive helper.
 */
#include "lib/sew_stack/properties.h"

#include "lib/i18n.h"

namespace korvanell {

// label is declared before name, so it is already filled when name falls back to it; the fallback
// can't read label_text, which has been moved from by then. A category labelled "Path" without a
// grid name thus gets "Path" for both. Swapping the two declarations in the class would read a
// string not yet built.
Category::Category(std::string label_text, std::optional<std::string> grid_name, std::string help_text)
    : label(std::move(label_text)), name(grid_name.value_or(label)), help(std::move(help_text)) {}

namespace {

// A category reports its own depth and its items one more. In the running-stitch tree "Running
// Stitch" is at depth 0, stitch_length and the category "Repeats" at 1, and the property repeats
// at 2.
void walk_category(const Category& category, int depth, const std::function<void(const Category&, int)>& on_category,
                   const std::function<void(const Property&, int)>& on_property) {
    // Either callback may be empty, as in all_properties; calling an empty std::function would
    // throw std::bad_function_call.
    if (on_category) on_category(category, depth);
    for (const auto& item : category.items) {
        if (const auto* property = std::get_if<Property>(&item)) {
            if (on_property) on_property(*property, depth + 1);
        } else {
            // The variant holds either a property or a category, so this is a category. append
            // makes the pointer with make_shared; one put into items directly must not be null.
            walk_category(*std::get<std::shared_ptr<Category>>(item), depth + 1, on_category, on_property);
        }
    }
}

}  // namespace

void Properties::walk(const std::function<void(const Category&, int)>& on_category,
                      const std::function<void(const Property&, int)>& on_property) const {
    for (const auto& category : children) walk_category(category, 0, on_category, on_property);
}

// The pointers lead into this tree and stay valid while it lives and its children and items are
// unchanged. Keep the Properties in a variable: calling this on the temporary from
// running_stitch_properties() leaves them dangling once the statement ends.
std::vector<const Property*> Properties::all_properties() const {
    std::vector<const Property*> out;
    walk(nullptr, [&](const Property& p, int) { out.push_back(&p); });
    return out;
}

Category path_properties() {
    return Category(_("Path")).children(Property("reverse_path", _("Reverse path"))
                                            .with_type(PropertyType::boolean)
                                            .with_help(_("Reverse the path when stitching this layer.")));
}

Category randomization_properties() {
    return Category(_("Randomization"))
        .children(Property("random_seed", _("Random seed"))
                      .with_type(PropertyType::random_seed)
                      .with_help(_("The random seed is used when handling randomization settings.  Click the button "
                                   "to choose a new random seed, which will generate random features differently. "
                                   "Alternatively, you can enter your own random seed.  If you reuse a random seed, "
                                   "random features will look the same.")),
                  Property("random_stitch_offset", _("Offset stitches"))
                      .with_type(PropertyType::floating)
                      .with_prefix("±")
                      .with_unit("mm")
                      .with_help(_("Move stitches randomly by up to this many millimeters in any direction.")),
                  Property("random_stitch_path_offset", _("Offset stitch path"))
                      .with_type(PropertyType::floating)
                      .with_prefix("±")
                      .with_unit("mm")
                      .with_help(_("Move stitches randomly by up to this many millimeters perpendicular to the "
                                   "stitch path.") +
                                 "\n\n" +
                                 _("If <b>Offset stitches</b> is also specified, then this one is processed first.")));
}

Properties running_stitch_properties() {
    Category randomization = randomization_properties();
    // Added to this call's own tree, after the three shared settings, and before that tree is
    // moved into the result.
    randomization.append(
        Property("stitch_length_jitter_percent", _("Stitch length variance"))
            .with_type(PropertyType::floating)
            .with_prefix("±")
            .with_unit("%")
            .with_help(_("Enter a percentage.  Stitch length will vary randomly by up to this percentage.")));
    // The minimums 0.1 and 0.01 are also the lower bounds that RunningStitchLayer::running_stitch
    // passes when it reads these settings, so change them together. For repeats the layer's bounds
    // reach below the 1 set here.
    return Properties(
        Category(_("Running Stitch"))
            .with_help(_("Stitch along a path using evenly-spaced stitches."))
            .children(Property("stitch_length", _("Stitch length"))
                          .with_type(PropertyType::floating)
                          .with_min(0.1)
                          .with_unit("mm")
                          .with_help(_("Length of stitches. Stitches can be shorter according to the stitch tolerance "
                                       "setting.")),
                      Property("tolerance", _("Tolerance"))
                          .with_type(PropertyType::floating)
                          .with_min(0.01)
                          .with_unit("mm")
                          .with_help(
                              _("Determines how closely the stitch path matches the SVG path.  A lower tolerance "
                                "means stitches will be closer together and fit the SVG path more precisely.  A "
                                "higher tolerance means some corners may be rounded and fewer stitches are "
                                "needed.")),
                      Category(_("Repeats"))
                          .children(Property("repeats", _("Repeats"))
                                        .with_type(PropertyType::integer)
                                        .with_min(1)
                                        .with_help(_("Defines how many times to run down and back along the path.")),
                                    Property("repeat_stitches", _("Repeat exact stitches"))
                                        .with_type(PropertyType::boolean)
                                        .with_help(
                                            _("Should the exact same stitches be repeated in each pass?  If not, "
                                              "different randomization settings are applied on each pass."))),
                      path_properties()),
        std::move(randomization));
}

// The comparison is exact and must match the id in RunningStitchLayer::KIND. walk makes no
// callback on the empty tree, and all_properties returns an empty list.
Properties properties_for(std::string_view layer_id) {
    if (layer_id == "RunningStitch") return running_stitch_properties();
    return Properties();
}

}  // namespace korvanell
