#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "lib/classification/nodes.h"
#include "lib/elements/clone.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/sew_ahead.h"
#include "lib/exceptions.h"
#include "lib/utils/settings.h"
#include "tests/lib/elements/test_support.h"

namespace korvanell {
namespace {

std::string box_path(double x, double y, double w, double h) {
    auto n = [](double v) { return std::to_string(v); };
    return "M " + n(x) + "," + n(y) + " h " + n(w) + " v " + n(h) + " h " + n(-w) + " Z ";
}

// Fills of one piece that lie apart from the next (sewn ahead from where the one before ends),
// two that overlap, one of two pieces, and one without underlay after them.
std::unique_ptr<host::Document> design(const std::string& third_attributes = {}, double third_size = 90) {
    const auto fill = [](const std::string& id, const std::string& d, const std::string& attributes = {}) {
        return "<path id=\"" + id + "\" inkscape:label=\"" + id + "\" d=\"" + d +
               "\" style=\"fill:#0000ff;stroke:none\" " + attributes + "/>";
    };
    // Three times the size of a few dozen rows: large enough to be worth a worker.
    const auto box = [](double x, double y, double w, double h) { return box_path(3 * x, 3 * y, 3 * w, 3 * h); };
    return test::make_document(fill("a", box(0, 0, 30, 30)) + fill("b", box(40, 5, 30, 25)) +
                               fill("c", box_path(240, 0, third_size, third_size), third_attributes) +
                               fill("d", box(95, 10, 30, 30)) + fill("e", box(140, 0, 20, 20) + box(140, 40, 20, 20)) +
                               fill("f", box(170, 0, 25, 60), "korvanell:fill_underlay=\"false\"") +
                               fill("g", box(0, 80, 60, 30)));
}

std::vector<ElementPtr> elements_of(const host::Document& doc) {
    std::vector<ElementPtr> out;
    for (const char* id : {"a", "b", "c", "d", "e", "f", "g"})
        for (ElementPtr& e : node_to_elements(doc.get_element_by_id(id))) out.push_back(std::move(e));
    return out;
}

// The loop's groups, element after element; `start_of` may put other groups before one.
using Starts = std::vector<std::optional<StitchGroup>>;
template <class Embroider>
std::vector<StitchGroup> sew_all(std::size_t n, const Starts& start_of, Embroider embroider) {
    std::vector<StitchGroup> groups;
    for (std::size_t i = 0; i < n; ++i) {
        const StitchGroup* last = groups.empty() ? nullptr : &groups.back();
        if (i < start_of.size() && start_of[i]) last = start_of[i]->stitches.empty() ? nullptr : &*start_of[i];
        for (StitchGroup& g : embroider(i, last)) groups.push_back(std::move(g));
    }
    return groups;
}

void expect_same_groups(const std::vector<StitchGroup>& a, const std::vector<StitchGroup>& b, const char* name) {
    ASSERT_EQ(a.size(), b.size()) << name;
    for (std::size_t g = 0; g < a.size(); ++g) {
        ASSERT_EQ(a[g].stitches.size(), b[g].stitches.size()) << name << " group " << g;
        for (std::size_t s = 0; s < a[g].stitches.size(); ++s) {
            const Stitch &p = a[g].stitches[s], &q = b[g].stitches[s];
            ASSERT_TRUE(std::memcmp(&p.x, &q.x, sizeof(double)) == 0 && std::memcmp(&p.y, &q.y, sizeof(double)) == 0)
                << name << " group " << g << " stitch " << s << ": " << p.x << "," << p.y << " vs " << q.x << ","
                << q.y;
            ASSERT_EQ(p.tags, q.tags) << name;
        }
    }
}

class SewingAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::private_home();
        global_settings().set("cache_size", 0);
    }
};

// The groups are the loop's own to the bit, also where the stitches before a fill do not end
// where it was foreseen: a group from elsewhere, or none, put before it.
TEST_F(SewingAheadTest, GivesTheGroupsOfTheLoopWhereverTheStitchesBeforeEnd) {
    StitchGroup elsewhere;
    elsewhere.stitches.emplace_back(Point(35, 75));
    const struct {
        const char* name;
        Starts start_of;
    } cases[] = {
        {"as sewn", {}},
        {"a group from elsewhere", {std::nullopt, std::nullopt, elsewhere}},
        {"no group before", {std::nullopt, StitchGroup(), std::nullopt, StitchGroup()}},
        {"the one before lies apart",
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, elsewhere}},
    };
    for (const auto& c : cases) {
        auto plain_doc = design();
        const std::vector<ElementPtr> plain = elements_of(*plain_doc);
        const std::vector<StitchGroup> expected = sew_all(plain.size(), c.start_of, [&](std::size_t i, auto* last) {
            return plain[i]->embroider(last, i + 1 < plain.size() ? plain[i + 1].get() : nullptr);
        });
        auto doc = design();
        const std::vector<ElementPtr> list = elements_of(*doc);
        SewingAhead sewing(list, 4);
        const std::vector<StitchGroup> got =
            sew_all(list.size(), c.start_of, [&](std::size_t i, auto* last) { return sewing.embroider(i, last); });
        expect_same_groups(got, expected, c.name);
        if (c.start_of.empty() && worker_count() > 1) {
            EXPECT_GT(sewing.taken(), 0u);
        }
    }
}

// Documents as users have them: px, Inkscape's default mm page, and shapes in a transformed group.
std::unique_ptr<host::Document> page(const std::string& body, const char* frame, const char* group_transform) {
    test::private_home();
    return host::Document::parse(
        std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )"
                    R"(xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" )"
                    R"(xmlns:korvanell="http://korvanell.org/namespace" )") +
        frame + "><g id=\"layer\"" + (*group_transform ? std::string(" transform=\"") + group_transform + "\"" : "") +
        ">" + body + "</g></svg>");
}

struct Frame {
    const char* name;
    const char* svg;
    const char* group;
};
const Frame kFrames[] = {
    {"px", R"(width="200" height="200" viewBox="0 0 200 200")", ""},
    {"mm", R"(width="210mm" height="297mm" viewBox="0 0 210 297")", ""},
    {"transformed group", R"(width="200" height="200" viewBox="0 0 200 200")", "matrix(0.8,0.3,-0.3,0.8,40,-10)"},
};

std::string fill_path(const std::string& id, const std::string& d) {
    return "<path id=\"" + id + "\" inkscape:label=\"" + id + "\" d=\"" + d + "\" style=\"fill:#0000ff;stroke:none\"/>";
}

// The elements of the nodes `prefix`0 .. `prefix`(n - 1), in that order.
std::vector<ElementPtr> numbered_elements(const host::Document& doc, const std::string& prefix, int n) {
    std::vector<ElementPtr> out;
    for (int k = 0; k < n; ++k)
        for (ElementPtr& e : node_to_elements(doc.get_element_by_id(prefix + std::to_string(k))))
            out.push_back(std::move(e));
    return out;
}

// The groups of the elements embroidered one after the other, each leading into the next.
std::vector<StitchGroup> sewn_in_order(const std::vector<ElementPtr>& list) {
    return sew_all(list.size(), {}, [&](std::size_t i, auto* last) {
        return list[i]->embroider(last, i + 1 < list.size() ? list[i + 1].get() : nullptr);
    });
}

// A fill that overlaps the next one is led to a point inside both: it ends on its outline,
// nearest that point, whatever its start; a fill of several pieces ends on the piece it sews
// last, which its start decides.
TEST_F(SewingAheadTest, ForeseesWhereATatamiFillEndsWhenItsPointLiesInsideOrOnAnotherPiece) {
    const char* second_pieces[] = {"", "M 60,90 h 25 v 25 h -25 Z"};
    for (const Frame& frame : kFrames)
        for (const char* more : second_pieces) {
            const std::string name = std::string(frame.name) + (*more ? ", two pieces" : "");
            auto doc = page(fill_path("a", "M 0,0 h 50 v 40 h -50 Z " + std::string(more)) +
                                fill_path("b", "M 30,20 h 40 v 40 h -40 Z"),
                            frame.svg, frame.group);
            ElementPtr a = node_to_elements(doc->get_element_by_id("a")).at(0);
            ElementPtr b = node_to_elements(doc->get_element_by_id("b")).at(0);
            const auto* fill = dynamic_cast<const FillStitch*>(a.get());
            ASSERT_NE(fill, nullptr);
            const std::optional<Point> end = a->next_stitch(b.get());
            ASSERT_TRUE(end) << name;
            for (const Point start : {Point(-20, -20), Point(120, 130), Point(25, 10)}) {
                StitchGroup before;
                before.stitches.emplace_back(start);
                const std::vector<StitchGroup> groups = a->embroider(&before, b.get());
                ASSERT_FALSE(groups.empty()) << name;
                const Stitch& last = groups.back().stitches.back();
                const std::optional<Point> foreseen = fill->foreseen_end(start, *end);
                ASSERT_TRUE(foreseen) << name;
                EXPECT_TRUE(std::memcmp(&foreseen->x, &last.x, sizeof(double)) == 0 &&
                            std::memcmp(&foreseen->y, &last.y, sizeof(double)) == 0)
                    << name << " from " << start.x << "," << start.y << ": " << foreseen->x << "," << foreseen->y
                    << " against " << last.x << "," << last.y;
            }
        }
}

// Overlapping fills are sewn ahead from where the one before them is foreseen to end; the
// groups stay the loop's own.
TEST_F(SewingAheadTest, SewsAheadFillsThatOverlapTheOneBefore) {
    const auto body = [] {
        std::string out;
        for (int k = 0; k < 6; ++k) {
            const double x = 50.0 * k;
            out += fill_path("f" + std::to_string(k), "M " + std::to_string(x) + ",0 h 80 v 80 h -80 Z");
        }
        return out;
    };
    for (const Frame& frame : kFrames) {
        auto plain_doc = page(body(), frame.svg, frame.group);
        const std::vector<StitchGroup> expected = sewn_in_order(numbered_elements(*plain_doc, "f", 6));
        auto doc = page(body(), frame.svg, frame.group);
        const std::vector<ElementPtr> list = numbered_elements(*doc, "f", 6);
        SewingAhead sewing(list, 4);
        const std::vector<StitchGroup> got =
            sew_all(list.size(), {}, [&](std::size_t i, auto* last) { return sewing.embroider(i, last); });
        expect_same_groups(got, expected, frame.name);
        // Every fill after the first is sewn ahead.
        if (worker_count() > 1) {
            EXPECT_EQ(sewing.taken(), list.size() - 1) << frame.name;
        }
    }
}

// A small fill that meets the fills on either side breaks the chain of foreseen ends until it
// is embroidered: where it ends depends on where it starts. However far ahead the loop may sew,
// the fills after it are sewn ahead once it is, as with a window of one.
TEST_F(SewingAheadTest, ADeepWindowSewsAheadWhatAShallowOneDoes) {
    // Rows 1 mm apart: too few to be worth a worker on every page.
    std::string body = fill_path("f0", box_path(0, 0, 80, 80)) + "<path id=\"f1\" d=\"" + box_path(70, 30, 40, 20) +
                       "\" style=\"fill:#0000ff;stroke:none\" korvanell:row_spacing_mm=\"1\"/>";
    for (int k = 2; k < 6; ++k) body += fill_path("f" + std::to_string(k), box_path(100 + 50.0 * (k - 2), 0, 80, 80));
    for (const Frame& frame : kFrames) {
        auto plain_doc = page(body, frame.svg, frame.group);
        const std::vector<StitchGroup> expected = sewn_in_order(numbered_elements(*plain_doc, "f", 6));
        for (const std::size_t depth : {1, 7}) {
            const std::string name = std::string(frame.name) + ", depth " + std::to_string(depth);
            auto doc = page(body, frame.svg, frame.group);
            const std::vector<ElementPtr> list = numbered_elements(*doc, "f", 6);
            SewingAhead sewing(list, depth);
            const std::vector<StitchGroup> got =
                sew_all(list.size(), {}, [&](std::size_t i, auto* last) { return sewing.embroider(i, last); });
            expect_same_groups(got, expected, name.c_str());
            // Every large fill after the small one.
            if (worker_count() > 1) {
                EXPECT_EQ(sewing.taken(), 4u) << name;
            }
        }
    }
}

// Fills of a few dozen rows are sewn sooner in order than a worker would take them up.
TEST_F(SewingAheadTest, LeavesSmallFillsToTheLoop) {
    std::string body;
    for (int k = 0; k < 6; ++k) body += fill_path("s" + std::to_string(k), box_path(30.0 * k, 0, 20, 20));
    auto doc = page(body, kFrames[0].svg, kFrames[0].group);
    std::vector<ElementPtr> list;
    for (int k = 0; k < 6; ++k)
        for (ElementPtr& e : node_to_elements(doc->get_element_by_id("s" + std::to_string(k)))) list.push_back(e);
    SewingAhead sewing(list, 4);
    const std::vector<StitchGroup> groups =
        sew_all(list.size(), {}, [&](std::size_t i, auto* last) { return sewing.embroider(i, last); });
    EXPECT_EQ(groups.size(), 2 * list.size());  // underlay and top
    EXPECT_EQ(sewing.taken(), 0u);
}

// The last fill of a clone's copy leads into the next clone, whose copy is placed to answer
// where: that is asked before anything runs ahead, and the last fill is sewn ahead as well.
TEST_F(SewingAheadTest, SewsAheadTheLastFillOfACloneBeforeTheNextClone) {
    const std::string body = "<g id=\"src\">" + fill_path("a", "M 0,0 h 80 v 80 h -80 Z") +
                             fill_path("b", "M 100,0 h 80 v 80 h -80 Z") + "</g>" +
                             "<use id=\"c1\" xlink:href=\"#src\" transform=\"translate(0,100)\"/>" +
                             "<use id=\"c2\" xlink:href=\"#src\" transform=\"translate(0,200)\"/>";
    for (const Frame& frame : kFrames) {
        auto plain_doc = page(body, frame.svg, frame.group);
        const auto first = make_clone(plain_doc->get_element_by_id("c1"));
        const auto second = make_clone(plain_doc->get_element_by_id("c2"));
        std::vector<StitchGroup> expected;
        {
            Clone::Elements scope(*first);
            const auto& plain = scope.elements();
            ASSERT_EQ(plain.size(), 2u);
            expected = sew_all(plain.size(), {}, [&](std::size_t i, auto* last) {
                return plain[i]->embroider(last, i + 1 < plain.size() ? plain[i + 1].get() : second.get());
            });
        }
        EXPECT_EQ(plain_doc->to_string(), page(body, frame.svg, frame.group)->to_string()) << frame.name;

        auto doc = page(body, frame.svg, frame.group);
        const auto clone = make_clone(doc->get_element_by_id("c1"));
        const auto after = make_clone(doc->get_element_by_id("c2"));
        Clone::Elements scope(*clone);
        SewingAhead sewing(scope.elements(), 4, after.get());
        const std::vector<StitchGroup> got =
            sew_all(scope.elements().size(), {}, [&](std::size_t i, auto* last) { return sewing.embroider(i, last); });
        expect_same_groups(got, expected, frame.name);
        if (worker_count() > 1) {
            EXPECT_EQ(sewing.taken(), 1u) << frame.name;
        }
        // And the whole clone, as the export embroiders it.
        const auto again = make_clone(doc->get_element_by_id("c1"));
        expect_same_groups(again->embroider(nullptr, after.get()), expected, frame.name);
    }
}

// A tatami fill of several pieces sews its later pieces on the workers, each from where the piece
// before it is foreseen to end; the groups are those of the pieces sewn one after the other.
TEST_F(SewingAheadTest, SewsTheLaterPiecesOfAFillAsInOrder) {
    const char* variants[] = {"", "korvanell:expand_mm=\"1\"", "korvanell:fill_underlay=\"false\""};
    const std::string pieces = box_path(0, 0, 80, 70) + box_path(100, 10, 70, 90) + box_path(20, 120, 90, 60) +
                               box_path(190, 0, 15, 15);  // the last too small to be worth a worker
    for (const Frame& frame : kFrames)
        for (const char* variant : variants) {
            const std::string body = "<path id=\"p\" inkscape:label=\"p\" d=\"" + pieces +
                                     "\" style=\"fill:#0000ff;stroke:none\" " + variant + "/>";
            const std::string name = std::string(frame.name) + " " + variant;
            for (const Point start : {Point(-30, -30), Point(250, 200)}) {
                StitchGroup before;
                before.stitches.emplace_back(start);
                std::vector<StitchGroup> expected;
                {
                    auto doc = page(body, frame.svg, frame.group);
                    const LoopsHere in_order(true);
                    expected = node_to_elements(doc->get_element_by_id("p")).at(0)->embroider(&before, nullptr);
                }
                auto doc = page(body, frame.svg, frame.group);
                const std::vector<StitchGroup> got =
                    node_to_elements(doc->get_element_by_id("p")).at(0)->embroider(&before, nullptr);
                ASSERT_GE(expected.size(), 4u) << name;
                expect_same_groups(got, expected, name.c_str());
            }
        }
}

// A fill that fails is sewn again in order, and fails there as the loop would have it fail.
TEST_F(SewingAheadTest, AFailureAheadShowsWhereTheLoopReachesIt) {
    // 141 mm square at 0.1 mm: two million stitches.
    auto doc = design("korvanell:row_spacing_mm=\"0.1\" korvanell:max_stitch_length_mm=\"0.1\"", 533);
    const std::vector<ElementPtr> list = elements_of(*doc);
    SewingAhead sewing(list, 4);
    std::vector<StitchGroup> groups;
    for (std::size_t i = 0; i < 2; ++i)
        for (StitchGroup& g : sewing.embroider(i, groups.empty() ? nullptr : &groups.back()))
            groups.push_back(std::move(g));
    EXPECT_FALSE(groups.empty());
    try {
        sewing.embroider(2, &groups.back());
        ADD_FAILURE() << "the dense fill was sewn";
    } catch (const KorvanellException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("c (c): This fill would need too many rows or stitches", 0), 0u)
            << e.what();
    }
}

}  // namespace
}  // namespace korvanell
