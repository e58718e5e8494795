// The texts of the fill's validation messages. They are translation keys: a change of a
// single character needs the same change in every catalogue.

#include "lib/elements/fill_stitch.h"
#include "lib/i18n.h"

namespace korvanell {

namespace {
// Three kinds return this one step: invalid shape, unconnected and crossing border. Keeping the
// literal here gives them a single key, so a changed menu path is edited once. It is a function
// rather than a constant, so the translation is looked up at each call and not once at program
// start.
std::string break_apart_step() { return _("* Extensions > Korvanell > Tools: Fill > Break Apart Fill Objects..."); }
}  // namespace

// The kind classes in the header each need three definitions: a short name, a description and the
// list of steps. A new kind takes the same trio here.
std::string InvalidShapeError::kind_name() { return _("This shape is invalid"); }
std::string InvalidShapeError::kind_description() {
    // The compiler joins adjacent literals before the lookup, so the key is the whole sentence.
    // Moving a line break is harmless as long as the joined text stays the same, including the
    // space that ends each piece.
    return _(
        "Fill: This shape cannot be stitched out. Please try to repair it with the \"Break Apart Fill Objects\" "
        "extension.");
}
std::vector<std::string> InvalidShapeError::kind_steps_to_solve() { return {break_apart_step()}; }

std::string TooManyRepeatsError::kind_name() { return _("Too many repeats"); }
std::string TooManyRepeatsError::kind_description() {
    // Growth is by powers of two: ten further repeats multiply the path by 1024, sixteen by 65536.
    // The text gives no limit, so MAX_DOUBLING_REPEATS can change without a new key.
    return _(
        "Fill: Every further repeat doubles the stitch path. This number of repeats is too large to be "
        "stitched.");
}
std::vector<std::string> TooManyRepeatsError::kind_steps_to_solve() { return {_("* Lower the repeats value.")}; }

std::string UnconnectedWarning::kind_name() { return _("Unconnected"); }
std::string UnconnectedWarning::kind_description() {
    // The two spaces after "in." belong to the key. Reducing them to one would make the lookup
    // miss its catalogue entry.
    return _(
        "Fill: This object is made up of unconnected shapes. Korvanell doesn't know what order to stitch them "
        "in.  Please break this object up into separate shapes.");
}
std::vector<std::string> UnconnectedWarning::kind_steps_to_solve() { return {break_apart_step()}; }

std::string BorderCrossWarning::kind_name() { return _("Border crosses itself"); }
std::string BorderCrossWarning::kind_description() {
    return _(
        "Fill: The border crosses over itself. This may lead into unconnected shapes. Please break this object "
        "into separate shapes to indicate in which order it should be stitched in.");
}
std::vector<std::string> BorderCrossWarning::kind_steps_to_solve() { return {break_apart_step()}; }

std::string SmallShapeWarning::kind_name() { return _("Small Fill"); }
std::string SmallShapeWarning::kind_description() {
    // Unlike the descriptions before it, this one has no "Fill: " prefix; adding one for
    // uniformity would change the key. It also promises running stitch around the outline, so it
    // has to change along with that fallback.
    return _(
        "This fill object is so small that it would probably look better as running stitch or satin column. "
        "For very small shapes, fill stitch is not possible, and Korvanell will use running stitch around the "
        "outline instead.");
}
// An empty list means there is no step to offer: the description already says what happens
// instead.
std::vector<std::string> SmallShapeWarning::kind_steps_to_solve() { return {}; }

std::string ExpandWarning::kind_name() { return _("Expand"); }
std::string ExpandWarning::kind_description() {
    return _(
        "The expand parameter for this fill object cannot be applied. Korvanell will ignore it and will use "
        "original size instead.");
}
std::vector<std::string> ExpandWarning::kind_steps_to_solve() { return {}; }

std::string UnderlayInsetWarning::kind_name() { return _("Inset"); }
std::string UnderlayInsetWarning::kind_description() {
    // Close to the expand text but a separate key: this one says "the original size", the other
    // "original size". They can't share a translation.
    return _(
        "The underlay inset parameter for this fill object cannot be applied. Korvanell will ignore it and "
        "will use the original size instead.");
}
std::vector<std::string> UnderlayInsetWarning::kind_steps_to_solve() { return {}; }

std::string MissingGuideLineWarning::kind_name() { return _("Missing Guideline"); }
std::string MissingGuideLineWarning::kind_description() {
    return _("This object is set to \"Guided Fill\", but has no guide line.");
}
std::vector<std::string> MissingGuideLineWarning::kind_steps_to_solve() {
    // Each step is a key of its own, and the leading "* " is part of it. The order matters,
    // because the second step works on the stroke made in the first.
    return {_("* Create a stroke object"),
            _("* Select this object and run Extensions > Korvanell > Edit > Selection to Guide Line")};
}

std::string DisjointGuideLineWarning::kind_name() { return _("Disjointed Guide Line"); }
std::string DisjointGuideLineWarning::kind_description() {
    return _(
        "The guide line of this object isn't within the object borders. The guide line works best, if it is "
        "within the target element.");
}
std::vector<std::string> DisjointGuideLineWarning::kind_steps_to_solve() {
    return {_("* Move the guide line into the element")};
}

std::string MultipleGuideLineWarning::kind_name() { return _("Multiple Guide Lines"); }
std::string MultipleGuideLineWarning::kind_description() {
    // This promises that the first guide line is the one used, so a different choice in the guided
    // fill would need a new text.
    return _("This object has multiple guide lines, but only the first one will be used.");
}
std::vector<std::string> MultipleGuideLineWarning::kind_steps_to_solve() {
    return {_("* Remove all guide lines, except for one.")};
}

std::string NoGradientWarning::kind_name() { return _("No linear gradient color"); }
std::string NoGradientWarning::kind_description() { return _("Linear Gradient has no linear gradient color."); }
std::vector<std::string> NoGradientWarning::kind_steps_to_solve() {
    return {_("* Open the Fill and Stroke dialog."),
            _("* Set a linear gradient as a fill and adapt colors to your liking.")};
}

std::string StrokeAndFillWarning::kind_name() { return _("Fill and Stroke color"); }
std::string StrokeAndFillWarning::kind_description() {
    return _("Element has both a fill and a stroke color. It is recommended to use two separate elements instead.");
}
std::vector<std::string> StrokeAndFillWarning::kind_steps_to_solve() {
    // Duplicating comes first because each copy then gives up one of the two colours.
    return {_("* Duplicate the element. Remove stroke color from the first and fill color from the second."),
            _("* Adapt the shape of the second element to compensate for push and pull fabric distortion.")};
}

std::string NoTartanStripeWarning::kind_name() { return _("No stripes to render"); }
std::string NoTartanStripeWarning::kind_description() {
    return _("Tartan fill: There is no active fill stripe to render");
}
std::vector<std::string> NoTartanStripeWarning::kind_steps_to_solve() {
    // The first entry is a lead-in without "* "; the two after it are the actual checks.
    return {_("Go to Extensions > Korvanell > Tools: Fill > Tartan and adjust stripe settings:"),
            _("* Check if stripes are active"), _("* Check the minimum stripe width setting and the scale factor")};
}

std::string DefaultTartanStripeWarning::kind_name() { return _("No customized pattern"); }
std::string DefaultTartanStripeWarning::kind_description() { return _("Tartan fill: Using default pattern"); }
std::vector<std::string> DefaultTartanStripeWarning::kind_steps_to_solve() {
    // The lead-in repeats the literal of NoTartanStripeWarning, so both use one catalogue entry.
    // Editing only one of them splits the key in two.
    return {_("Go to Extensions > Korvanell > Tools: Fill > Tartan and adjust stripe settings:"),
            _("* Customize your pattern")};
}

std::string FillMethodNotAvailableError::kind_name() { return _("Fill method not available"); }
std::string FillMethodNotAvailableError::kind_description() {
    // One sentence serves whichever method was chosen, so it stays free of method names and needs
    // no key per method.
    return _(
        "This fill method is not available in this version of Korvanell. The object is left out of the "
        "embroidery.");
}
std::vector<std::string> FillMethodNotAvailableError::kind_steps_to_solve() {
    return {_("* Choose another fill method for this object in Extensions > Korvanell > Params")};
}

std::string CrossPatternCoverageWarning::kind_name() { return _("Cross stitch: shape too small"); }
std::string CrossPatternCoverageWarning::kind_description() {
    return _("This shape is too small to fit a cross. Please adapt params and/or shape.");
}
std::vector<std::string> CrossPatternCoverageWarning::kind_steps_to_solve() {
    // These are five alternatives, not a sequence, hence the "Or". The last spans two literals
    // with no comma between them; a comma there would turn it into two steps and two unknown keys.
    return {_("* Change the pattern size"), _("* Or adapt the grid offset or move the shape"),
            _("* Or increase the expand value or increase shape size"), _("* Or decrease the fill coverage value"),
            _("* Or use Extensions > Korvanell > Tools: Fill > Cross Stitch Assistant, adapt settings and pixelate "
              "the shape")};
}

}  // namespace korvanell
