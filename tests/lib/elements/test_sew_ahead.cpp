#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "lib/classification/nodes.h"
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
std::unique_ptr<host::Document> design(const std::string& third_attributes = {}, double third_size = 30) {
    const auto fill = [](const std::string& id, const std::string& d, const std::string& attributes = {}) {
        return "<path id=\"" + id + "\" inkscape:label=\"" + id + "\" d=\"" + d +
               "\" style=\"fill:#0000ff;stroke:none\" " + attributes + "/>";
    };
    return test::make_document(
        fill("a", box_path(0, 0, 30, 30)) + fill("b", box_path(40, 5, 30, 25)) +
        fill("c", box_path(80, 0, third_size, third_size), third_attributes) + fill("d", box_path(95, 10, 30, 30)) +
        fill("e", box_path(140, 0, 20, 20) + box_path(140, 40, 20, 20)) +
        fill("f", box_path(170, 0, 25, 60), "korvanell:fill_underlay=\"false\"") + fill("g", box_path(0, 80, 60, 30)));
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
