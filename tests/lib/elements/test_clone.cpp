#include <gtest/gtest.h>

#include <string>

#include "lib/classification/nodes.h"
#include "lib/commands.h"
#include "lib/elements/clone.h"
#include "lib/elements/stroke.h"
#include "lib/utils/cache.h"
#include "lib/utils/settings.h"
#include "tests/lib/elements/test_support.h"
#include "toolkit/parse.h"

namespace korvanell {
namespace {

using test::make_document;

double angle_of(const host::Node& node) {
    return toolkit::parse_number(node.get("korvanell:angle", "nan"), toolkit::kLenientSyntax).value_or(-1e9);
}

void remove_all(const std::vector<host::Node>& nodes) {
    for (host::Node n : nodes) n.remove();
}

TEST(Clone, FillAnglesFollowTheCloneUnlessFixed) {
    const struct {
        const char* clone_attributes;
        double expected;
    } cases[] = {
        {"transform='rotate(90)'", -90},
        {"transform='rotate(90)' korvanell:flip_angle='true'", 90},
        {"transform='rotate(90)' korvanell:angle='45'", 45},
        {"transform='rotate(90)' korvanell:angle='45' korvanell:flip_angle='yes'", -45},
        {"transform='translate(30,5) scale(2)'", 0},
        {"transform='scale(-1,1)'", 180},
    };
    for (const auto& c : cases) {
        auto d = make_document(
            "<path id='src' d='M 0,0 L 10,0 L 10,10 Z' style='fill:red' korvanell:angle='0'/>"
            "<use id='c' xlink:href='#src' " +
            std::string(c.clone_attributes) + "/>");
        const auto clone = make_clone(d->get_element_by_id("c"));
        const std::vector<host::Node> resolution = clone->resolve_clone();
        ASSERT_FALSE(resolution.empty());
        EXPECT_NEAR(std::abs(angle_of(resolution.front())), std::abs(c.expected), 1e-9) << c.clone_attributes;
        if (c.expected != 180) {  // 180 and -180 are the same angle
            EXPECT_NEAR(angle_of(resolution.front()), c.expected, 1e-9) << c.clone_attributes;
        }
        EXPECT_EQ(angle_of(d->get_element_by_id("src")), 0);
        remove_all(resolution);
    }
}

TEST(Clone, ResolutionPlacesTheCopyAndLeavesNoTraceAfterStitching) {
    auto d = make_document(
        "<defs><symbol id='korvanell_trim'><path d='M 0,0 L 1,1'/></symbol></defs>"
        "<g id='layer' inkscape:groupmode='layer'>"
        "<path id='src' d='M 0,0 L 20,0' style='fill:none;stroke:red'/>"
        "<g id='cmd'><path id='cc' d='M 5,5 L 0,0' inkscape:connection-start='#cu' inkscape:connection-end='#src'/>"
        "<use id='cu' xlink:href='#korvanell_trim' x='5' y='5'/></g>"
        "<use id='c' xlink:href='#src' x='3' y='4' transform='translate(100,0)' style='stroke-width:2'/></g>");
    const std::string before = d->to_string();
    const auto clone = make_clone(d->get_element_by_id("c"));
    {
        Clone::Elements scope(*clone);
        ASSERT_EQ(scope.elements().size(), 1u);
        const auto& inner = scope.elements().front();
        EXPECT_EQ(inner->name(), "Stroke");
        EXPECT_NE(inner->node.id(), std::optional<std::string>("src"));
        EXPECT_EQ(inner->node.parent(), d->get_element_by_id("layer"));
        EXPECT_EQ(host::node_style(inner->node).get("stroke-width"), "2");
        const host::CubicSuperPath path = inner->parse_path();
        ASSERT_FALSE(path.empty());
        EXPECT_NEAR(path.front().front()[1].x, 103, 1e-9);
        EXPECT_NEAR(path.front().front()[1].y, 4, 1e-9);
        const std::vector<Command> commands = find_commands(inner->node);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands.front().command, "trim");
    }
    EXPECT_EQ(d->to_string(), before);

    const std::vector<StitchGroup> groups = clone->embroider(nullptr, nullptr);
    EXPECT_FALSE(groups.empty());
    EXPECT_EQ(d->to_string(), before);
    EXPECT_EQ(clone->color()->color, host::Color(255, 0, 0));
    EXPECT_EQ(d->to_string(), before);
}

TEST(Clone, RotatedFillIsStitchedThroughItsCopyWithoutTrace) {
    auto d = make_document(
        "<path id='src' d='M 0,0 L 30,0 L 30,30 L 0,30 Z' style='fill:red' korvanell:angle='0'/>"
        "<use id='c' xlink:href='#src' transform='rotate(90)'/>");
    const std::string before = d->to_string();
    const auto clone = make_clone(d->get_element_by_id("c"));
    {
        Clone::Elements scope(*clone);
        ASSERT_EQ(scope.elements().size(), 1u);
        EXPECT_EQ(scope.elements().front()->name(), "FillStitch");
        EXPECT_EQ(angle_of(scope.elements().front()->node), -90);
    }
    const std::vector<StitchGroup> groups = clone->embroider(nullptr, nullptr);
    ASSERT_FALSE(groups.empty());
    // The copy lies where the clone shows it: rotated into negative x.
    for (const StitchGroup& group : groups)
        for (const Stitch& stitch : group.stitches) EXPECT_LE(stitch.x, 1e-6);
    EXPECT_EQ(d->to_string(), before);
}

// The element before a clone asks for the clone's ends, which starts the copy's fill shapes;
// the copy that is stitched uses them only where its outline is still the same.
TEST(Clone, StitchesDoNotDependOnTheShapesStartedForItsEnds) {
    // Each stitching below is worked out, none read back; the other tests keep their setting.
    const bool had_cache_size = global_settings().contains("cache_size");
    const nlohmann::ordered_json cache_size = had_cache_size ? global_settings().get("cache_size") : nullptr;
    global_settings().set("cache_size", 0);
    const auto doc_with = [](const std::string& d) {
        return make_document("<path id='src' d='" + d + "' style='fill:red'/>" +
                             "<use id='c' xlink:href='#src' transform='rotate(30) translate(5,7)'/>");
    };
    const auto stitches_of = [](const std::vector<StitchGroup>& groups) {
        std::vector<std::pair<double, double>> out;
        for (const StitchGroup& group : groups)
            for (const Stitch& stitch : group.stitches) out.emplace_back(stitch.x, stitch.y);
        return out;
    };
    const std::string crossing = test::dense_path({{0, 0}, {60, 60}, {60, 0}, {0, 60}});
    const std::string square = test::dense_path({{0, 0}, {60, 0}, {60, 60}, {0, 60}});
    for (const bool changed : {false, true}) {
        auto plain = doc_with(changed ? square : crossing);
        const auto expected = stitches_of(make_clone(plain->get_element_by_id("c"))->embroider(nullptr, nullptr));
        ASSERT_FALSE(expected.empty());

        auto d = doc_with(crossing);
        const auto clone = make_clone(d->get_element_by_id("c"));
        EXPECT_TRUE(clone->uses_previous_stitch());  // resolves the copy and starts its shape
        if (changed) d->get_element_by_id("src").set("d", square);
        EXPECT_EQ(stitches_of(clone->embroider(nullptr, nullptr)), expected) << changed;
    }
    if (had_cache_size)
        global_settings().set("cache_size", cache_size);
    else
        global_settings().erase("cache_size");
}

// The copy is made of the linked object's elements alone: its comments and titles, at any
// depth, stay with the original.
TEST(Clone, CopyTakesNeitherCommentsNorTitles) {
    auto d = make_document(
        "<g id='g'><!-- first --><title>Flower</title>"
        "<g id='inner'><path id='src' d='M 0,0 L 20,0' style='fill:none;stroke:red'><title>t</title><!-- in --></path>"
        "<!-- last of inner --></g><!-- last --></g>"
        "<use id='c' xlink:href='#g' transform='translate(0,10)'/>");
    const std::string before = d->to_string();
    const auto clone = make_clone(d->get_element_by_id("c"));
    {
        Clone::Elements scope(*clone);
        ASSERT_EQ(scope.elements().size(), 1u);
        const std::string copy = scope.elements().front()->node.parent().parent().to_string();
        EXPECT_EQ(copy.find("<!--"), std::string::npos) << copy;
        EXPECT_EQ(copy.find("title"), std::string::npos) << copy;
        EXPECT_NE(copy.find("<path"), std::string::npos) << copy;
    }
    const std::vector<StitchGroup> groups = clone->embroider(nullptr, nullptr);
    ASSERT_FALSE(groups.empty());
    for (const StitchGroup& group : groups)
        for (const Stitch& stitch : group.stitches) EXPECT_NEAR(stitch.y, 10, 1e-6);
    EXPECT_EQ(d->to_string(), before);  // the original keeps its comments
}

TEST(Clone, SwitchedOffCloneStillWarns) {
    auto d = make_document(
        "<path id='src' d='M 0,0 L 20,0' style='fill:none;stroke:red'/>"
        "<use id='c' xlink:href='#src' korvanell:clone='false'/>");
    const auto clone = make_clone(d->get_element_by_id("c"));
    EXPECT_TRUE(clone->to_stitch_groups(nullptr, nullptr).empty());
    const auto warnings = clone->validation_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings.front()->name(), "Clone Object");
}

TEST(Clone, NestedClonesAndSymbolsResolveToTheirShapes) {
    auto d = make_document(
        "<defs><symbol id='sym'><path id='s1' d='M 0,0 L 1,0' style='fill:none;stroke:red' transform='translate(1,0)'/>"
        "</symbol></defs>"
        "<path id='src' d='M 0,0 L 20,0' style='fill:none;stroke:red'/>"
        "<use id='inner' xlink:href='#src' transform='translate(10,0)'/>"
        "<use id='outer' xlink:href='#inner' transform='translate(0,7)'/>"
        "<use id='sc' xlink:href='#sym' x='5' y='6' transform='scale(2)'/>");
    {
        const auto outer = make_clone(d->get_element_by_id("outer"));
        const std::vector<host::Node> resolution = outer->resolve_clone();
        ASSERT_EQ(resolution.size(), 1u);
        EXPECT_TRUE(resolution.front().has_tag("svg:path"));
        const Point p = resolution.front().composed_transform().apply({0, 0});
        EXPECT_NEAR(p.x, 10, 1e-9);
        EXPECT_NEAR(p.y, 7, 1e-9);
        remove_all(resolution);
    }
    {
        const auto symbol_clone = make_clone(d->get_element_by_id("sc"));
        const std::vector<host::Node> resolution = symbol_clone->resolve_clone();
        ASSERT_EQ(resolution.size(), 1u);
        const std::vector<host::Node> children = resolution.front().children();
        ASSERT_EQ(children.size(), 1u);
        // scale(2) · translate(5,6) · translate(1,0)
        const Point p = children.front().transform().apply({0, 0});
        EXPECT_NEAR(p.x, 12, 1e-9);
        EXPECT_NEAR(p.y, 12, 1e-9);
        remove_all(resolution);
    }
}

// The text of the CloneResolutionError that resolving `clone` throws; empty when none is thrown.
std::string resolution_failure(const Clone& clone) {
    try {
        remove_all(clone.resolve_clone());
    } catch (const CloneResolutionError& e) {
        return e.what();
    }
    return {};
}

TEST(Clone, LinksThatLoopBackCannotBeResolved) {
    // Each loop is found in a copy made on the way; the message names the clone the user drew.
    const struct {
        const char* body;
        const char* clone;  // its id; empty: the last child of the group g
        const char* named;
    } cases[] = {
        {"<use id='c' xlink:href='#c'/>", "c", "c: "},
        {"<g id='g'><path d='M 0,0 L 1,1' style='stroke:red'/><use id='c' xlink:href='#g'/></g>", "c", "c: "},
        {"<use id='a' xlink:href='#c'/><use id='c' xlink:href='#a'/>", "c", "c: "},
        {"<use id='a' xlink:href='#b' inkscape:label='Loop'/><use id='b' xlink:href='#a'/>", "a", "Loop (a): "},
        {"<g id='g'><use xlink:href='#g'/></g>", "", "use: "},
        // The root, which has no parent to hold a copy.
        {"<use id='c' xlink:href='#root'/>", "c", "c: "},
        {"<g id='g'><use xlink:href='#root'/></g><use id='c' xlink:href='#g'/>", "c", "c: "},
    };
    for (const auto& c : cases) {
        auto d = make_document(c.body);
        d->root().set_id("root");
        const std::string before = d->to_string();
        const std::string id = c.clone;
        const auto clone =
            make_clone(id.empty() ? d->get_element_by_id("g").children().back() : d->get_element_by_id(id));
        const std::string message = resolution_failure(*clone);
        const std::string named = c.named;
        EXPECT_EQ(message.rfind(named, 0), 0u) << c.body << ": " << message;
        EXPECT_EQ(message.find(": ", named.size()), std::string::npos) << "one name only: " << message;
        EXPECT_THROW(clone->to_stitch_groups(nullptr, nullptr), CloneResolutionError) << c.body;
        EXPECT_EQ(d->to_string(), before) << c.body;
    }
}

TEST(Clone, ChainsOfClonesResolveUpToABound) {
    // Clone c0 shows c1, which shows c2, ... down to a path. Each link is resolved inside the
    // one before it, so a chain is refused past a bound rather than exhausting the stack.
    auto chain = [](int length) {
        std::string body = "<path id='src' d='M 0,0 L 20,0' style='fill:none;stroke:red'/>";
        for (int i = length - 1; i >= 0; --i) {
            const std::string next = i + 1 == length ? "src" : "c" + std::to_string(i + 1);
            body += "<use id='c" + std::to_string(i) + "' xlink:href='#" + next + "' x='1'/>";
        }
        return make_document(body);
    };
    {
        auto d = chain(200);
        const auto clone = make_clone(d->get_element_by_id("c0"));
        const std::vector<host::Node> resolution = clone->resolve_clone();
        ASSERT_FALSE(resolution.empty());
        EXPECT_TRUE(resolution.front().has_tag("svg:path"));
        EXPECT_NEAR(resolution.front().composed_transform().apply({0, 0}).x, 200, 1e-9);
        remove_all(resolution);
    }
    {
        auto d = chain(1'000);
        const std::string before = d->to_string();
        const auto clone = make_clone(d->get_element_by_id("c0"));
        // Named after the clone the user drew, not the copy where the bound was reached.
        EXPECT_EQ(resolution_failure(*clone).rfind("c0: ", 0), 0u);
        EXPECT_EQ(d->to_string(), before);
    }
}

TEST(Clone, ClonesOfClonesThatMultiplyAreBounded) {
    // Level k is a group of ten clones of level k - 1, so a clone of level n copies 10^n
    // shapes: a few levels of a small document would copy without end.
    auto levels = [](int n) {
        std::string body = "<g id='g0'><path d='M 0,0 L 20,0' style='fill:none;stroke:red'/></g>";
        for (int k = 1; k <= n; ++k) {
            body += "<g id='g" + std::to_string(k) + "'>";
            for (int i = 0; i < 10; ++i) body += "<use xlink:href='#g" + std::to_string(k - 1) + "'/>";
            body += "</g>";
        }
        return make_document(body + "<use id='top' xlink:href='#g" + std::to_string(n) + "'/>");
    };
    {
        auto d = levels(2);
        const std::vector<host::Node> resolution = make_clone(d->get_element_by_id("top"))->resolve_clone();
        ASSERT_FALSE(resolution.empty());
        std::size_t paths = 0;
        for (const host::Node& n : resolution.front().self_and_descendants()) paths += n.has_tag("svg:path");
        EXPECT_EQ(paths, 100u);
        remove_all(resolution);
    }
    {
        auto d = levels(6);
        const std::string before = d->to_string();
        const auto clone = make_clone(d->get_element_by_id("top"));
        const std::string message = resolution_failure(*clone);
        EXPECT_EQ(message.rfind("top: ", 0), 0u) << message;
        // Troubleshooting points at it without measuring a million copies.
        EXPECT_EQ(clone->validation_warnings().size(), 1u);
        EXPECT_EQ(d->to_string(), before);
    }
}

TEST(Clone, ClonesOfADocumentTogetherAreBounded) {
    // Clones c0, c1, c2 of a group of 9 500 elements: two fit the bound together, three do not.
    std::string body = "<defs><g id='src'><path d='M 0,0 L 20,0' style='fill:none;stroke:red'/>";
    for (int i = 0; i < 9'498; ++i) body += "<g/>";
    body += "</g></defs>";
    for (int i = 0; i < 3; ++i) body += "<use id='c" + std::to_string(i) + "' xlink:href='#src'/>";
    auto d = make_document(body);
    // Each clone counts once, however often it is resolved.
    for (int round = 0; round < 3; ++round) {
        for (const char* id : {"c0", "c1"})
            EXPECT_EQ(resolution_failure(*make_clone(d->get_element_by_id(id))), "") << id << " " << round;
    }
    const std::string before = d->to_string();
    const std::string message = resolution_failure(*make_clone(d->get_element_by_id("c2")));
    EXPECT_EQ(message.rfind("c2: This clone shows clones of clones that add up to more than 20000 objects", 0), 0u)
        << message;
    EXPECT_EQ(d->to_string(), before);
    // Another document counts its own.
    auto other = make_document(body);
    EXPECT_EQ(resolution_failure(*make_clone(other->get_element_by_id("c2"))), "");
}

TEST(Clone, CacheKeyFollowsTheSource) {
    auto d = make_document(
        "<g id='g'><path id='src' d='M 0,0 L 20,0' style='fill:none;stroke:red'/></g>"
        "<use id='c' xlink:href='#g'/><path id='next' d='M 0,0 L 5,5' style='fill:none;stroke:blue'/>"
        "<use id='c2' xlink:href='#g'/>");
    const std::string first = make_clone(d->get_element_by_id("c"))->get_cache_key(std::nullopt, nullptr);
    d->get_element_by_id("src").set("d", "M 0,0 L 30,0");
    const std::string second = make_clone(d->get_element_by_id("c"))->get_cache_key(std::nullopt, nullptr);
    EXPECT_NE(first, second);

    // One clone asked again and again, as a run asks: the same key while nothing changes,
    // a new one as soon as the source or the next element does.
    const auto clone = make_clone(d->get_element_by_id("c"));
    const auto other = make_clone(d->get_element_by_id("c2"));
    Stroke next(d->get_element_by_id("next"));
    const std::string alone = clone->get_cache_key(std::nullopt, nullptr);
    const std::string before_next = clone->get_cache_key(std::nullopt, &next);
    EXPECT_NE(alone, before_next);
    EXPECT_EQ(clone->get_cache_key(std::nullopt, nullptr), alone);
    EXPECT_EQ(clone->get_cache_key(std::nullopt, &next), before_next);
    EXPECT_EQ(other->get_cache_key(std::nullopt, nullptr), alone);  // same source, same key
    d->get_element_by_id("src").set("d", "M 0,0 L 40,0");
    const std::string changed = clone->get_cache_key(std::nullopt, nullptr);
    EXPECT_NE(changed, alone);
    EXPECT_EQ(other->get_cache_key(std::nullopt, nullptr), changed);
    const std::string changed_next = clone->get_cache_key(std::nullopt, &next);
    d->get_element_by_id("next").set("korvanell:tartan", "x");
    EXPECT_NE(clone->get_cache_key(std::nullopt, &next), changed_next);
    EXPECT_EQ(clone->get_cache_key(std::nullopt, nullptr), changed);
}

// Clones of one source at different places (by x and y, by their own transform, by a
// transformed container) must each be sewn where they stand, whether the stitch cache is
// off, empty, or filled by an earlier run of the same design.
TEST(Clone, CachedStitchesStayWithTheirOwnClone) {
    const std::string body =
        "<defs><g id='flower'>"
        "<path id='leaf' d='M 0,8 C 6,2 14,4 16,0 C 10,-2 3,1 0,8 Z' style='fill:#43a047;stroke:none'/>"
        "<path id='rim' d='M -4,0 L 4,0 L 4,4' style='fill:none;stroke:#6d1b1b'/></g>"
        "<g id='twig'><path d='M 0,0 L 10,0' style='fill:none;stroke:#336699'/>"
        "<path d='M 10,0 L 10,10' style='fill:none;stroke:#6d1b1b'/></g>"
        "<path id='dash' d='M 0,0 L 30,10 L 60,0' style='fill:none;stroke:#336699'/></defs>"
        "<use id='d1' xlink:href='#dash' x='10' y='100'/>"
        "<use id='d2' xlink:href='#dash' transform='translate(100,20)'/>"
        "<g transform='translate(0,150)'><use id='d3' xlink:href='#dash'/></g>"
        "<use id='t1' xlink:href='#twig' x='20' y='20'/>"
        "<use id='t2' xlink:href='#twig' transform='translate(180,100)'/>"
        "<g transform='translate(20,180)'><use id='t3' xlink:href='#twig'/></g>"
        "<use id='f1' xlink:href='#flower' x='50' y='50'/>"
        "<use id='f2' xlink:href='#flower' transform='translate(150,150) rotate(40)'/>"
        "<use id='f3' xlink:href='#flower' x='150' y='50'/>";
    // The stitches of each element of a fresh copy of the design, in document order.
    const auto stitch = [&](int cache_size) {
        global_settings().set("cache_size", cache_size);
        auto d = make_document(body);
        const std::vector<ElementPtr> elements = nodes_to_elements(iterate_nodes(d->root()));
        std::vector<std::string> out;
        std::vector<StitchGroup> all;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const EmbroideryElement* next = i + 1 < elements.size() ? elements[i + 1].get() : nullptr;
            std::vector<StitchGroup> groups = elements[i]->embroider(all.empty() ? nullptr : &all.back(), next);
            out.push_back(serialize_stitch_groups(groups));
            all.insert(all.end(), groups.begin(), groups.end());
        }
        return out;
    };
    test::private_home();
    global_settings().set("cache_size", 100);
    get_stitch_plan_cache().clear();
    const auto cold = stitch(100);
    const auto warm = stitch(100);
    const auto off = stitch(0);
    global_settings().set("cache_size", 100);

    ASSERT_EQ(off.size(), 9u);
    ASSERT_EQ(cold.size(), off.size());
    ASSERT_EQ(warm.size(), off.size());
    for (std::size_t i = 0; i < off.size(); ++i) {  // the bytes are long: name the element, not the bytes
        EXPECT_TRUE(cold[i] == off[i]) << "element " << i << " from an empty cache";
        EXPECT_TRUE(warm[i] == off[i]) << "element " << i << " from a filled cache";
    }

    // Each dash and twig starts at its source's first point carried to the clone's place.
    const std::vector<Point> starts{{10, 100}, {100, 20}, {0, 150}, {20, 20}, {180, 100}, {20, 180}};
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const auto groups = deserialize_stitch_groups(warm[i]);
        ASSERT_TRUE(groups && !groups->empty() && !groups->front().stitches.empty()) << i;
        EXPECT_NEAR(groups->front().stitches.front().x, starts[i].x, 1e-6) << i;
        EXPECT_NEAR(groups->front().stitches.front().y, starts[i].y, 1e-6) << i;
    }
    // The flowers lie apart, each around its own place.
    const std::vector<Point> centres{{50, 50}, {150, 150}, {150, 50}};
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const auto groups = deserialize_stitch_groups(warm[starts.size() + i]);
        ASSERT_TRUE(groups && !groups->empty()) << i;
        for (const StitchGroup& group : *groups)
            for (const Stitch& s : group.stitches) {
                EXPECT_NEAR(s.x, centres[i].x, 25) << i;
                EXPECT_NEAR(s.y, centres[i].y, 25) << i;
            }
    }
}

}  // namespace
}  // namespace korvanell
