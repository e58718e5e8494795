/*
 * Checks the SVG helpers that turn clip paths into regions, read Inkscape guides, edit document
 * nodes and map stroke joins to buffer arguments. Tests that need a document build a small one
 * from markup, fetch nodes by id, call the helper and compare geometry, nodes or ids with values
 * worked out by hand. Nodes come from the document that parsed them, so the document stays in a
 * local variable while its nodes are in use. The join test needs no document and feeds its styles
 * through a lookup callback.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "host/document.h"
#include "lib/svg/clip.h"
#include "lib/svg/guides.h"
#include "lib/svg/path.h"
#include "lib/svg/styles.h"
#include "lib/svg/svg.h"
#include "lib/svg/units.h"

namespace korvanell {
namespace {

// The root declares the prefixes that bodies and queries use, since a prefixed name such as
// inkscape:path-effect needs its namespace bound. Both arguments are pasted in unescaped, so they
// must already be well-formed markup, and an attribute value inside them must not contain the
// quote that delimits it.
std::unique_ptr<host::Document> guides_document(const std::string& root_attributes, const std::string& body) {
    return host::Document::parse(
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' "
        "xmlns:sodipodi='http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd' "
        "xmlns:xlink='http://www.w3.org/1999/xlink' xmlns:korvanell='http://korvanell.org/namespace' " +
        root_attributes + ">" + body + "</svg>");
}

// Path data for an axis-aligned square with (x0, y0) as its least corner, closed by Z. Numbers go
// through std::to_string and so keep six decimals, which is exact for the whole numbers used here.
std::string square(double x0, double y0, double size) {
    auto n = [](double v) { return std::to_string(v); };
    return "M " + n(x0) + "," + n(y0) + " L " + n(x0 + size) + "," + n(y0) + " L " + n(x0 + size) + "," + n(y0 + size) +
           " L " + n(x0) + "," + n(y0 + size) + " Z";
}

// ---------------------------------------------------------------------------
// Clips

TEST(Clip, ObjectAndGroupClipsIntersectInDocumentCoordinates) {
    // A viewBox of 100 units on a width of 200 gives the factor of two seen in the expected
    // bounds. The clips span 0..10 and 5..15, so they share 5..10 on both axes. Were scale(9)
    // applied, the outer clip would start at 45 and miss the inner one altogether.
    auto doc = guides_document("width='200' height='200' viewBox='0 0 100 100'",
                               "<defs><clipPath id='own'><path d='" + square(0, 0, 10) +
                                   "'/></clipPath>"
                                   "<clipPath id='outer' transform='scale(9)'><path d='" +
                                   square(5, 5, 10) +
                                   "'/></clipPath></defs>"
                                   "<g id='g' transform='translate(1,0)' clip-path='url(#outer)'>"
                                   "<path id='p' clip-path='url(#own)' d='M 0,0 L 20,20'/></g>");
    // Serialised before the first read, so that the comparison below would notice an attribute or
    // node that reading the clips had altered.
    std::string before = doc->to_string();
    std::optional<Geometry> region = get_clip_path(doc->get_element_by_id("p"));
    ASSERT_TRUE(region);
    // A single square still arrives as a multi-polygon, so callers of this case go through its
    // parts.
    EXPECT_EQ(region->type(), geos::GeomType::MultiPolygon);
    // Both clips shift with the group (the clip element's own transform is not used),
    // then the mapping doubles everything: x 6..11 -> 12..22, y 5..10 -> 10..20.
    Box b = region->bounds();
    EXPECT_NEAR(b.left, 12, 1e-9);
    EXPECT_NEAR(b.right, 22, 1e-9);
    EXPECT_NEAR(b.top, 10, 1e-9);
    EXPECT_NEAR(b.bottom, 20, 1e-9);
    EXPECT_NEAR(region->area(), 100, 1e-9);
    EXPECT_EQ(doc->to_string(), before);  // reading clips changes nothing

    // The list names the group's clip alone, although the path carries a clip of its own that did
    // shape the region above.
    EXPECT_EQ(get_clips(doc->get_element_by_id("p")), std::vector<host::Node>{doc->get_element_by_id("outer")});
}

// For p, the squares 0..10 and 50..60 share nothing, and the result is no region rather than an
// empty one. For q, the same empty overlap is followed by a further clip higher up, which then
// counts alone. Its full area of 1000000 proves this: the square spans -100..900 and contains both
// small ones, so cutting it with either would leave 100.
TEST(Clip, DisjointClipsLeaveTheObjectUnclippedAndAHigherClipReplacesThem) {
    auto doc = guides_document("", "<clipPath id='a'><path d='" + square(0, 0, 10) +
                                       "'/></clipPath>"
                                       "<clipPath id='b'><path d='" +
                                       square(50, 50, 10) +
                                       "'/></clipPath>"
                                       "<clipPath id='c'><path d='" +
                                       square(-100, -100, 1000) +
                                       "'/></clipPath>"
                                       "<g clip-path='url(#b)'><path id='p' clip-path='url(#a)' d='M0,0 L1,1'/></g>"
                                       "<g clip-path='url(#c)'><g clip-path='url(#b)'>"
                                       "<path id='q' clip-path='url(#a)' d='M0,0 L1,1'/></g></g>");
    EXPECT_FALSE(get_clip_path(doc->get_element_by_id("p")));
    std::optional<Geometry> q = get_clip_path(doc->get_element_by_id("q"));
    ASSERT_TRUE(q);
    EXPECT_NEAR(q->area(), 1000.0 * 1000.0, 1e-6);
}

// Within one clip, the first outline acts as the shell and later ones as holes, whether they are
// subpaths of one path or separate path elements.
TEST(Clip, OutlinesBecomeShellAndHoles) {
    auto doc = guides_document("", "<clipPath id='holes'><path d='" + square(0, 0, 100) + " " + square(10, 10, 10) +
                                       " " + square(50, 50, 10) +
                                       "'/></clipPath>"
                                       "<clipPath id='apart'><path d='" +
                                       square(0, 0, 10) + "'/><path d='" + square(20, 0, 10) +
                                       "'/></clipPath>"
                                       "<clipPath id='tiny'><path d='M 0,0 L 10,0 L 0,10'/></clipPath>"
                                       "<path id='h' clip-path='url(#holes)' d='M0,0'/>"
                                       "<path id='a' clip-path='url(#apart)' d='M0,0'/>"
                                       "<path id='t' clip-path='url(#tiny)' d='M0,0'/>"
                                       "<path id='none' clip-path='url(#missing)' d='M0,0'/>");
    std::optional<Geometry> h = get_clip_region(doc->get_element_by_id("h"));
    ASSERT_TRUE(h);
    // Brings the region to one known type, so that the part and ring counts below do not depend on
    // whether a polygon or a multi-polygon was returned.
    Geometry polygons = ensure_multi_polygon(*h);
    ASSERT_EQ(polygons.num_geometries(), 1u);
    EXPECT_EQ(polygons.geometry_n(0).num_interior_rings(), 2u);
    // The two holes take 10 x 10 each from 100 x 100, leaving 9800.
    EXPECT_NEAR(h->area(), 10000 - 200, 1e-9);

    // The second square is taken as a hole outside the shell; the repair keeps a valid
    // geometry and does not fail.
    std::optional<Geometry> a = get_clip_path(doc->get_element_by_id("a"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->is_valid());

    // A triangle of three points without a closing Z gives no region, although it would enclose an
    // area. A reference to an id that does not exist is likewise no region, not an error.
    EXPECT_FALSE(get_clip_region(doc->get_element_by_id("t")));
    EXPECT_FALSE(get_clip_path(doc->get_element_by_id("none")));
}

// The clip holds a large square of area 10000 and, marked with the powerclip class, a small one of
// area 100. The area of the result therefore tells which of the two was used: the small one in
// inverse mode, the large one in the effect and standard modes.
TEST(Clip, PowerClipModes) {
    const std::string clip = "<clipPath id='c'><path d='" + square(0, 0, 100) +
                             "'/><g transform='translate(1,0)'><path class='powerclip' d='" + square(0, 0, 10) +
                             "'/></g></clipPath>";
    // The rows also fix how flags are read: hide_clip wins over inverse, flatten counts when
    // written "True" with a capital, and inverse='false' means the same as leaving it out. An
    // effect of another kind leaves the clip in standard mode.
    struct Case {
        const char* effect_attributes;
        ClipMode mode;
        double area;  // 0: no region
    } cases[] = {
        {"effect='powerclip'", ClipMode::Effect, 10000},
        {"effect='powerclip' hide_clip='true' inverse='1'", ClipMode::Ignore, 0},
        {"effect='powerclip' flatten='True'", ClipMode::Ignore, 0},
        {"effect='powerclip' inverse='1'", ClipMode::Inverse, 100},
        {"effect='powerclip' inverse='false'", ClipMode::Effect, 10000},
        {"effect='spiro'", ClipMode::Standard, 10000},
    };
    for (const Case& c : cases) {
        // The effect list starts with an id that is not in the document and an unrelated effect,
        // so finding the mode requires going past both to the last entry.
        auto doc =
            guides_document("",
                            "<defs><path-effect id='other' effect='bspline'/><path-effect id='pe' " +
                                std::string(c.effect_attributes) + "/></defs>" + clip +
                                "<path id='p' clip-path='url(#c)' inkscape:path-effect='#gone;#other;#pe' d='M0,0'/>");
        host::Node p = doc->get_element_by_id("p");
        EXPECT_EQ(get_clip_mode(p), c.mode) << c.effect_attributes;
        std::optional<Geometry> region = get_clip_path(p);
        // Zero is a marker here, not an area to compare: an ignored clip must give no region at
        // all.
        if (c.area == 0) {
            EXPECT_FALSE(region) << c.effect_attributes;
        } else {
            ASSERT_TRUE(region) << c.effect_attributes;
            EXPECT_NEAR(region->area(), c.area, 1e-9) << c.effect_attributes;
        }
    }
    // Without a path-effect attribute the same clip is an ordinary one.
    auto doc = guides_document("", clip + "<path id='p' clip-path='url(#c)' d='M0,0'/>");
    EXPECT_EQ(get_clip_mode(doc->get_element_by_id("p")), ClipMode::Standard);
}

// ---------------------------------------------------------------------------
// Guides

TEST(Guides, PositionFromTheBottomInDocumentUnits) {
    // The viewBox makes one user unit a millimetre on a page 297 high. Guide positions count
    // upwards from the bottom edge, so 100 becomes 297 - 100 = 197 from the top, which is then
    // converted to pixels.
    auto doc = guides_document("width='210mm' height='297mm' viewBox='0 0 210 297'",
                               "<sodipodi:namedview inkscape:document-units='mm'>"
                               "<sodipodi:guide id='g1' position='0,100' orientation='0,1' inkscape:label='baseline'/>"
                               "<sodipodi:guide id='bad' position='x' orientation='0,1'/>"
                               "<sodipodi:guide id='g2' position='5, y, 10' orientation='1,0'/>"
                               "</sodipodi:namedview>");
    std::vector<InkscapeGuide> guides = get_guides(doc->root());
    // Three guides are declared, but the one whose position holds no number is skipped without
    // disturbing the others.
    ASSERT_EQ(guides.size(), 2u);
    EXPECT_EQ(guides[0].label, "baseline");
    EXPECT_EQ(guides[0].node, doc->get_element_by_id("g1"));
    EXPECT_EQ(guides[0].svg, doc->root());
    EXPECT_DOUBLE_EQ(guides[0].position.x, 0);
    EXPECT_NEAR(guides[0].position.y, 197 * PIXELS_PER_MM, 1e-9);
    // The orientation attribute is the normal of the guide, so the direction is at right angles to
    // it: (0,1) describes a horizontal line running along (1,0).
    EXPECT_EQ(guides[0].direction, Point(1, 0));
    // Parts that are not numbers are left out: "5, y, 10" gives (5, 10).
    EXPECT_EQ(guides[1].label, "");
    EXPECT_DOUBLE_EQ(guides[1].position.x, 5);
    // Here the height above the bottom is 10, giving 297 - 10 = 287.
    EXPECT_NEAR(guides[1].position.y, 287 * PIXELS_PER_MM, 1e-9);
    EXPECT_EQ(guides[1].direction, Point(0, 1));

    // A document without a named view has no guides, which is an empty list rather than an error.
    EXPECT_TRUE(get_guides(guides_document("", "<path d='M0,0'/>")->root()).empty());
}

// ---------------------------------------------------------------------------
// Document utilities

TEST(DocumentUtilities, IdsCopiesAndQueries) {
    auto doc = guides_document("",
                               "<g id='g1'><path id='path1' korvanell:fill_method='tatami_fill' d='M0,0'/>"
                               "<path id='path2' d='M0,0'/></g>");
    host::Node path1 = doc->get_element_by_id("path1");
    EXPECT_EQ(get_document(path1), doc->root());

    // Stands for ids already promised elsewhere but not yet in the document. With path1 and path2
    // taken by elements, a new id has to avoid both sources.
    std::unordered_set<std::string> blocklist{"path3", "path4"};
    std::string id = generate_unique_id(path1, "path", &blocklist);
    EXPECT_TRUE(id.starts_with("path"));
    EXPECT_FALSE(doc->get_element_by_id(id));
    EXPECT_FALSE(blocklist.contains(id));
    EXPECT_TRUE(generate_unique_id(*doc, "command_group").starts_with("command_group"));

    // While detached, the copy keeps the id of its original. Code that needs the final id must
    // read it after the copy has been placed.
    host::Node copy = copy_no_children(doc->get_element_by_id("g1"));
    EXPECT_FALSE(copy.parent());
    EXPECT_FALSE(copy.first_child());
    EXPECT_EQ(copy.id(), "g1");
    doc->root().append(copy);
    EXPECT_NE(copy.id(), "g1");  // placed beside the original, it gets its own id
    EXPECT_EQ(doc->get_element_by_id(*copy.id()), copy);

    // An XPath that starts with // searches from the document root, so path1 is found even though
    // it is itself the starting node.
    std::vector<host::Node> found = find_elements(path1, "//svg:path[@korvanell:fill_method]");
    EXPECT_EQ(found, std::vector<host::Node>{path1});
    // Still two paths after the append, because the copied group came without its children.
    EXPECT_EQ(find_elements(doc->root(), "//svg:path").size(), 2u);
}

TEST(DocumentUtilities, PointUpwards) {
    auto doc = guides_document("",
                               "<g transform='rotate(30) scale(2)'><g transform='translate(3,4)'>"
                               "<use id='u' x='5' y='6' transform='skewX(10)' xlink:href='#s'/></g></g>");
    host::Node use = doc->get_element_by_id("u");
    host::Transform before = use.composed_transform();
    // The x and y of a use element act as a translation inside its transform, so the symbol's
    // origin lies at (5, 6) in the element's own coordinates. Once both attributes are gone, the
    // same spot has to be reached from (0, 0).
    Point origin_before = before.apply({5, 6});

    point_upwards(use);
    host::Transform after = use.composed_transform();
    EXPECT_FALSE(use.has("x"));
    EXPECT_FALSE(use.has("y"));
    Point origin_after = after.apply({0, 0});
    EXPECT_NEAR(origin_after.x, origin_before.x, 1e-9);
    EXPECT_NEAR(origin_after.y, origin_before.y, 1e-9);
    // Upright at a uniform scale.
    EXPECT_NEAR(after.b, 0, 1e-9);
    // The skew makes the starting matrix more than a rotation with a scale, so both off-diagonal
    // terms and the equality of the diagonal ones are checked. A positive diagonal rules out a
    // half turn, which would pass the other checks.
    EXPECT_NEAR(after.c, 0, 1e-9);
    EXPECT_NEAR(after.a, after.d, 1e-9);
    EXPECT_GT(after.a, 0);

    // A symbol rotated and scaled uniformly by 2 stands upright at scale 2, where it was.
    auto plain = guides_document("", "<g transform='rotate(30) scale(2)'><use id='u' x='5' y='6'/></g>");
    host::Node u = plain->get_element_by_id("u");
    point_upwards(u);
    host::Transform t = u.composed_transform();
    // The translation is zeroed to compare the linear part by itself; the position follows
    // separately. Rotating the scaled origin (10, 12) by 30 degrees puts it near (2.66, 15.39).
    EXPECT_TRUE(host::Transform(t.a, t.b, t.c, t.d, 0, 0).approx_equal(host::Transform::scale(2)));
    Point expected = (host::Transform::rotate(30) * host::Transform::scale(2)).apply({5, 6});
    EXPECT_NEAR(t.e, expected.x, 1e-9);
    EXPECT_NEAR(t.f, expected.y, 1e-9);
}

// Emptiness works from the inside out: removing c empties b, and removing b empties a. Passing the
// outer groups is enough, since nested ones are visited too. A path without children is no group
// and stays, even when it is passed in.
TEST(DocumentUtilities, DeleteEmptyGroups) {
    auto doc = guides_document("",
                               "<g id='a'><g id='b'><g id='c'/></g></g>"
                               "<g id='keep'><g id='empty'/><g id='full'><path id='p' d='M0,0'/></g></g>"
                               "<path id='not_a_group'/>");
    delete_empty_groups(
        {doc->get_element_by_id("a"), doc->get_element_by_id("keep"), doc->get_element_by_id("not_a_group")});
    for (const char* gone : {"a", "b", "c", "empty"}) EXPECT_FALSE(doc->get_element_by_id(gone)) << gone;
    for (const char* kept : {"keep", "full", "p", "not_a_group"}) EXPECT_TRUE(doc->get_element_by_id(kept)) << kept;
}

// ---------------------------------------------------------------------------
// Line join

TEST(JoinStyle, FromStrokeStyle) {
    using Style = std::map<std::string, std::string, std::less<>>;
    // A limit appears in the result just for an explicit miter join, where a missing
    // stroke-miterlimit becomes 4, the SVG default. Bevel drops a limit that is given. A missing
    // join or a keyword outside miter, bevel and round falls back to mitre without a limit.
    struct Case {
        Style style;
        JoinStyleArgs expect;
    } cases[] = {
        {{}, {geos::JoinStyle::Mitre, std::nullopt}},
        {{{"stroke-linejoin", "miter"}}, {geos::JoinStyle::Mitre, 4.0}},
        {{{"stroke-linejoin", "miter"}, {"stroke-miterlimit", "7.5"}}, {geos::JoinStyle::Mitre, 7.5}},
        {{{"stroke-linejoin", "bevel"}, {"stroke-miterlimit", "7"}}, {geos::JoinStyle::Bevel, std::nullopt}},
        {{{"stroke-linejoin", "round"}}, {geos::JoinStyle::Round, std::nullopt}},
        {{{"stroke-linejoin", "none"}}, {geos::JoinStyle::Mitre, std::nullopt}},
        {{{"stroke-linejoin", "arcs"}}, {geos::JoinStyle::Mitre, std::nullopt}},
    };
    for (const Case& c : cases) {
        JoinStyleArgs got = get_join_style_args([&](std::string_view name) -> std::optional<std::string> {
            // Looking up a string_view directly works because the map compares with std::less<>;
            // with the default comparator a std::string would have to be built first.
            auto it = c.style.find(name);
            if (it == c.style.end()) return std::nullopt;
            return it->second;
        });
        EXPECT_EQ(got, c.expect);
    }
    // When no limit is set, the fallback is 5, distinct from the 4 that an explicit miter join
    // gets.
    EXPECT_EQ(JoinStyleArgs{}.mitre_limit_or_default(), 5.0);
}

}  // namespace
}  // namespace korvanell
