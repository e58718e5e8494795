#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/classification/nodes.h"
#include "lib/elements/capabilities.h"
#include "lib/elements/fill_stitch.h"
#include "lib/elements/satin_column.h"
#include "lib/elements/stroke.h"
#include "lib/exceptions.h"
#include "lib/stitches/fill.h"
#include "tests/lib/elements/test_support.h"

namespace korvanell {
namespace {

using test::make_document;

// How a kind of element is drawn and made, and the key of its method.
struct Kind {
    std::string name;
    std::vector<ParamDeclaration> params;
    std::string method_key;
    std::vector<std::string> methods;
    std::function<std::string(const std::string& method, const std::string& attributes)> body;
    std::function<ElementPtr(const host::Node&)> make;
};

std::vector<Kind> kinds() {
    std::vector<std::string> fill_methods;
    for (const auto& o : FillStitch::fill_methods()) fill_methods.push_back(o.id.value_or(""));
    std::vector<std::string> stroke_methods;
    for (StrokeMethod m : {StrokeMethod::running_stitch, StrokeMethod::ripple_stitch, StrokeMethod::zigzag_stitch,
                           StrokeMethod::manual_stitch})
        stroke_methods.emplace_back(method_id(m));
    std::vector<std::string> satin_methods;
    for (const auto& o : SatinColumn::_satin_methods()) satin_methods.push_back(o.id.value_or(""));
    return {
        {"fill", FillStitch::get_params(), "fill_method", fill_methods,
         [](const std::string& method, const std::string& attributes) {
             return "<path id='e' d='M 0,0 L 20,0 L 20,15 L 0,15 Z' style='fill:red;stroke:none' "
                    "korvanell:fill_method='" +
                    method + "' " + attributes + "/>";
         },
         [](const host::Node& n) -> ElementPtr { return std::make_shared<FillStitch>(n); }},
        {"stroke", Stroke::get_params(), "stroke_method", stroke_methods,
         [](const std::string& method, const std::string& attributes) {
             return "<path id='e' d='M 0,0 L 20,0 L 20,10' style='fill:none;stroke:blue;stroke-width:1' "
                    "korvanell:stroke_method='" +
                    method + "' " + attributes + "/>";
         },
         [](const host::Node& n) -> ElementPtr { return std::make_shared<Stroke>(n); }},
        {"satin", SatinColumn::get_params(), "satin_method", satin_methods,
         [](const std::string& method, const std::string& attributes) {
             return "<path id='e' d='M 0,0 L 20,0 M 0,3 L 20,3 M 5,-1 L 5,4' style='fill:none;stroke:green' "
                    "korvanell:satin_column='true' korvanell:contour_underlay='true' "
                    "korvanell:center_walk_underlay='true' korvanell:zigzag_underlay='true' korvanell:satin_method='" +
                    method + "' " + attributes + "/>";
         },
         [](const host::Node& n) -> ElementPtr { return std::make_shared<SatinColumn>(n); }},
    };
}

bool is_numeric(const Param& p) {
    const std::string type = p.type.value_or("");
    return type == "float" || type == "int" || type == "string" || type == "str";
}

bool is_angle(const Param& p) {
    return p.name.find("angle") != std::string::npos || p.name.find("rotation") != std::string::npos;
}

// The methods under which the parameter counts: those its select items name, else all.
std::vector<std::string> methods_of(const Kind& kind, const Param& p) {
    std::vector<std::string> out;
    if (p.select_items)
        for (const auto& [key, value] : *p.select_items)
            if (key == kind.method_key) out.push_back(value);
    return out.empty() ? kind.methods : out;
}

// How embroidering an element ended: its text when it was refused, how many stitches it laid
// when it sewed, and how long it took.
struct Outcome {
    bool refused = false;
    std::string text;
    std::size_t stitches = 0;
    std::chrono::steady_clock::duration took{};
};

Outcome embroider(const Kind& kind, const std::string& method, const std::string& attributes) {
    auto d = make_document(kind.body(method, attributes));
    const ElementPtr element = kind.make(d->get_element_by_id("e"));
    const auto start = std::chrono::steady_clock::now();
    Outcome out;
    try {
        for (const StitchGroup& group : element->embroider(nullptr, nullptr)) out.stitches += group.stitches.size();
    } catch (const KorvanellException& e) {
        out.refused = true;
        out.text = e.what();
    }
    out.took = std::chrono::steady_clock::now() - start;
    return out;
}

// Far longer than any case takes on a busy machine, far shorter than work without bound.
constexpr auto DEADLINE = std::chrono::seconds(120);

// Every numeric parameter of every method at a value no machine sews: the element is refused
// before any work, with a message that names it and the parameter; never the error report.
// Angles take any value and sew.
TEST(ParameterBounds, EveryNumericParameterFarBeyondWhatCanBeSewnIsRefusedByName) {
    for (const Kind& kind : kinds()) {
        for (const ParamDeclaration& declaration : kind.params) {
            const Param& p = *declaration.param;
            if (!is_numeric(p)) continue;
            for (const std::string& method : methods_of(kind, p)) {
                for (const char* value : {"1e9", "-1e9"}) {
                    const std::string where = kind.name + " " + method + " " + p.name + "=" + value;
                    const Outcome outcome = embroider(kind, method, "korvanell:" + p.name + "='" + value + "'");
                    EXPECT_LT(outcome.took, DEADLINE) << where;
                    EXPECT_EQ(outcome.text.find("bug in Korvanell"), std::string::npos) << where << outcome.text;
                    // Whole counts are bounded by each kind, clamped or counted in its stitches.
                    if (is_angle(p) || p.type == "int") continue;
                    ASSERT_TRUE(outcome.refused) << where;
                    EXPECT_EQ(outcome.text.rfind("e: ", 0), 0u) << where << ": " << outcome.text;
                    EXPECT_NE(outcome.text.find("(" + p.name + ")"), std::string::npos) << where << outcome.text;
                }
            }
        }
    }
}

// The largest values within the bounds end too, sewn or refused as too many stitches: they are
// what the stitch estimates must hold up against. What is sewn stays within the bound on the
// stitches of one element, with the estimates' slack.
TEST(ParameterBounds, ValuesAtTheBoundsEndInBoundedTime) {
    for (const Kind& kind : kinds()) {
        for (const ParamDeclaration& declaration : kind.params) {
            const Param& p = *declaration.param;
            if (!is_numeric(p) || is_angle(p)) continue;
            const bool length = p.name.ends_with("_mm");
            for (const std::string& method : methods_of(kind, p)) {
                for (const char* value : {length ? "1000" : "10000", length ? "-1000" : "-10000"}) {
                    const std::string where = kind.name + " " + method + " " + p.name + "=" + value;
                    const Outcome outcome = embroider(kind, method, "korvanell:" + p.name + "='" + value + "'");
                    EXPECT_LT(outcome.took, DEADLINE) << where;
                    EXPECT_LE(outcome.stitches, 2 * kMaxElementStitches) << where;
                    EXPECT_EQ(outcome.text.find("bug in Korvanell"), std::string::npos) << where << outcome.text;
                    EXPECT_EQ(outcome.text.find("(" + p.name + ")"), std::string::npos) << where << outcome.text;
                }
            }
        }
    }
}

// A shape drawn at a huge scale: the stitches it would need are counted before any is laid,
// and the element is refused.
TEST(ParameterBounds, ShapesOfHugeSizeAreRefusedBeforeTheirStitchesAreLaid) {
    for (const Kind& kind : kinds()) {
        for (const std::string& method : kind.methods) {
            if (method == method_id(StrokeMethod::ripple_stitch)) continue;  // bounded by its lines
            if (method == method_id(StrokeMethod::manual_stitch)) continue;  // sews the nodes as drawn
            // A fill's underlay is checked on its own: the top must be, too.
            const std::string attributes = kind.name == "fill" ? "korvanell:fill_underlay='false'" : "";
            auto d = make_document("<g transform='scale(1e6)'>" + kind.body(method, attributes) + "</g>");
            const ElementPtr element = kind.make(d->get_element_by_id("e"));
            try {
                element->embroider(nullptr, nullptr);
                ADD_FAILURE() << kind.name << " " << method << " sewed";
            } catch (const KorvanellException& e) {
                // Each says, in its own words, that the shape needs too much to be sewn.
                const std::string text = e.what();
                EXPECT_EQ(text.rfind("e: ", 0), 0u) << kind.name << " " << method << ": " << text;
                EXPECT_EQ(text.find("bug in Korvanell"), std::string::npos)
                    << kind.name << " " << method << ": " << text;
            }
        }
    }
}

// A path of more nodes than an element may lay stitches is refused before its geometry is made.
TEST(ParameterBounds, PathsOfMoreNodesThanCanBeSewnAreRefused) {
    std::string d = "M 0,0";
    for (int i = 1; i <= 1'000'001; ++i) d += i % 2 ? " 0.001,1" : " 0.002,0";
    for (const char* style : {"fill:red;stroke:none"}) {
        auto doc = make_document("<path id='e' d='" + d + " Z' style='" + style + "'/>");
        const std::vector<ElementPtr> elements = node_to_elements(doc->get_element_by_id("e"));
        ASSERT_EQ(elements.size(), 1u) << style;
        try {
            elements.front()->embroider(nullptr, nullptr);
            ADD_FAILURE() << style << " sewed";
        } catch (const KorvanellException& e) {
            EXPECT_EQ(std::string(e.what()).rfind("e: The path data (d) of this object has more than a million", 0), 0u)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace korvanell
