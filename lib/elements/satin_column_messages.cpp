// The texts of the satin column's validation messages. They are translation keys: a change of
// a single character needs the same change in every catalogue.

#include "lib/elements/satin_column.h"
#include "lib/i18n.h"

namespace korvanell {

namespace {
// Shared by the dangling-rung and the too-many-intersections descriptions, which append it after a
// space of their own. It is a key by itself, so both warnings use one catalogue entry for the
// rule, and it has to remain a complete sentence.
std::string rung_must_cross_both_rails() { return _("Each rung should intersect both rails once."); }

// Shared by the no-rung and the two-rungs warnings. The unequal-points warning words its last step
// differently ("drawing the rung" instead of "drawing a rung"), so it cannot use this list without
// changing its keys.
std::vector<std::string> draw_a_rung_steps() {
    return {_("* With the selected object press \"P\" to activate the pencil tool."),
            _("* Hold \"Shift\" while drawing a rung.")};
}
}  // namespace

std::string NotStitchableError::kind_name() { return _("Not stitchable satin column"); }
std::string NotStitchableError::kind_description() {
    // Adjacent literals are joined before the lookup, so the key is one string with a single space
    // where the two meet. The break may move as long as the joined text stays the same.
    return _(
        "A satin column can be build from a single stroke or consists of two rails and optional rungs. This "
        "satin column has a different setup.");
}
std::vector<std::string> NotStitchableError::kind_steps_to_solve() {
    // The address is appended after the lookup, behind a separate space. It is therefore no part
    // of the key and reads the same in every language.
    return {_("Make sure your satin column is not a combination of multiple satin columns."),
            _("Go to our website and read how a satin column should look like") + " " +
                "https://korvanell.github.io/docs/stitches/satin-column/"};
}

std::string ClosedPathWarning::kind_name() { return _("Rail is a closed path"); }
std::string ClosedPathWarning::kind_description() {
    return _("Rail is a closed path without a definite starting and ending point.");
}
std::vector<std::string> ClosedPathWarning::kind_steps_to_solve() {
    return {_("* Select the node where you want the satin to start."), _("* Click on: Break path at selected nodes.")};
}

std::string DanglingRungWarning::kind_name() { return _("Rung doesn't intersect rails"); }
std::string DanglingRungWarning::kind_description() {
    return _("Satin column: A rung doesn't intersect both rails.") + " " + rung_must_cross_both_rails();
}
// An empty list, because the description already ends with the rule that a rung has to meet.
std::vector<std::string> DanglingRungWarning::kind_steps_to_solve() { return {}; }

std::string NoRungWarning::kind_name() { return _("Satin has no rungs"); }
std::string NoRungWarning::kind_description() {
    return _("Rungs control the stitch direction in satin columns. It is best pratice to use them.");
}
std::vector<std::string> NoRungWarning::kind_steps_to_solve() { return draw_a_rung_steps(); }

std::string TooManyIntersectionsWarning::kind_name() { return _("Rung intersects too many times"); }
std::string TooManyIntersectionsWarning::kind_description() {
    return _("Satin column: A rung intersects a rail more than once.") + " " + rung_must_cross_both_rails();
}
std::vector<std::string> TooManyIntersectionsWarning::kind_steps_to_solve() { return {}; }

std::string StrokeSatinWarning::kind_name() { return _("Simple Satin"); }
std::string StrokeSatinWarning::kind_description() {
    // Not translated: the text has always been shown as it stands.
    return "If you need more control over the stitch directions within this satin column, convert it to a real "
           "satin path";
}
std::vector<std::string> StrokeSatinWarning::kind_steps_to_solve() {
    // The menu path is part of the key, so renaming a menu entry means a new key here too.
    return {_("* Select the satin path"), _("* Run Extensions > Korvanell > Tools: Satin > Stroke to Satin")};
}

std::string NarrowSatinWarning::kind_name() { return _("Narrow Satin"); }
std::string NarrowSatinWarning::kind_description() {
    return _("This element renders as a satin, but it is too narrow.");
}
std::vector<std::string> NarrowSatinWarning::kind_steps_to_solve() {
    // Both widths are written out in the text instead of being filled in from a constant. A new
    // threshold has to be entered here by hand, and that makes a new key.
    return {_("* Increase stroke width."),
            _("Korvanell will not register elements with a stroke width underneath 0.3 mm as satin, but it is "
              "recommended to stay above 1mm.")};
}

std::string TwoRungsWarning::kind_name() { return _("Satin has exactly two rungs"); }
std::string TwoRungsWarning::kind_description() {
    return _("There are exactly two rungs. This may lead to false rail/rung detection.");
}
std::vector<std::string> TwoRungsWarning::kind_steps_to_solve() { return draw_a_rung_steps(); }

std::string UnequalPointsWarning::kind_name() { return _("Unequal number of points"); }
std::string UnequalPointsWarning::kind_description() {
    return _("Satin column: There are no rungs and rails have an unequal number of points.");
}
std::vector<std::string> UnequalPointsWarning::kind_steps_to_solve() {
    // The space before the closing quote belongs to the key; without it the lookup asks for a
    // different text.
    return {_("The easiest way to solve this issue is to add one or more rungs. "),
            _("Rungs control the stitch direction in satin columns."),
            _("* With the selected object press \"P\" to activate the pencil tool."),
            _("* Hold \"Shift\" while drawing the rung.")};
}

}  // namespace korvanell
