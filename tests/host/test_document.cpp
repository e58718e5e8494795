/*
 * Exercises the SVG document and its node handles through parsing, editing and writing, and judges
 * the result by lookups, by traversal and by reading the written text back. Many tests parse one
 * shared drawing, take nodes from it by id, change them and compare what the tree then says. Each
 * test builds its own documents, so edits do not carry over from one to the next. The exception is
 * the allocator hook used by the last test: once installed it stays for the whole process, and
 * requests fail only while a guard object is alive.
 */
#include "host/document.h"
#include "host/index_path.h"

#include <gtest/gtest.h>

#include <libxml/xmlmemory.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "host/errors.h"

namespace {

using host::Document;
using host::Node;

// The tests depend on details of this drawing. The root has no id, one user unit is one millimetre
// (210mm over a viewBox 210 wide), a comment stands between b and u, and b lies under three
// transforms: its own rotation, the scale of grp and the translation of layer1. Changing any of
// these changes expected values further down.
const char* kDrawing = R"SVG(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
     xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
     xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"
     xmlns:korvanell="http://korvanell.org/namespace"
     width="210mm" height="297mm" viewBox="0 0 210 297" sodipodi:docname="my.design.svg">
  <sodipodi:namedview id="nv" inkscape:current-layer="layer2" inkscape:document-units="mm">
    <sodipodi:guide id="g1" position="0,100" orientation="0,1"/>
    <sodipodi:guide id="g2" position="5,5" orientation="1,0"/>
  </sodipodi:namedview>
  <g id="layer1" inkscape:groupmode="layer" inkscape:label="Layer 1" transform="translate(10,0)">
    <path id="a" d="M 0,0 L 1,1" korvanell:fill_method="tatami_fill" korvanell:angle="45"/>
    <g id="grp" transform="scale(2)">
      <path id="b" d="M 0,0 L 2,2" transform="rotate(90)"/>
      <!-- a comment -->
      <use id="u" xlink:href="#a"/>
    </g>
  </g>
  <g id="layer2" inkscape:groupmode="layer"><text id="t">Hello<tspan id="ts">x</tspan>tail</text></g>
</svg>
)SVG";

// An element without an id appears as "?", so that it still takes its place in the expected list.
// In the shared drawing that is the root.
std::vector<std::string> ids_of(const std::vector<Node>& nodes) {
    std::vector<std::string> out;
    for (const Node& n : nodes) out.push_back(n.id().value_or("?"));
    return out;
}

// The search resumes one character after each hit, so overlapping matches would count too. The
// needles used here cannot overlap themselves.
size_t count_of(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1)) ++n;
    return n;
}

// Attributes are looked for in the raw text with their prefixes, because a changed prefix or a
// second declaration would still read back as the same tree.
TEST(Document, RoundTripKeepsAttributesAndDeclaresEachNamespaceOnce) {
    auto doc = Document::parse(kDrawing);
    const std::string out = doc->to_string();
    EXPECT_EQ(count_of(out, "xmlns:korvanell="), 1u);
    EXPECT_EQ(count_of(out, "xmlns:inkscape="), 1u);
    EXPECT_NE(out.find(R"(korvanell:fill_method="tatami_fill")"), std::string::npos);
    EXPECT_NE(out.find(R"(xlink:href="#a")"), std::string::npos);
    EXPECT_NE(out.find("<!-- a comment -->"), std::string::npos);

    // Writing what was just read must give the identical text. Without that, each opening and
    // saving of a file could alter it a little more.
    auto again = Document::parse(out);
    EXPECT_EQ(again->get_element_by_id("a").get("korvanell:angle"), "45");
    EXPECT_EQ(again->to_string(), out);
}

TEST(Document, WrittenInPiecesIsTheSameTextAndStopsOnTheSinksError) {
    auto doc = Document::parse(kDrawing);
    // Enough text for the serialiser to hand it over in several pieces.
    Node layer = doc->root();
    // The 2000 paths make the output large enough to be split. A single piece would make the
    // comparison below pass without testing any join.
    for (int i = 0; i < 2000; ++i) layer.append(doc->create_element("svg:path")).set("d", "M 0 0 L 10 10");
    std::string pieced;
    std::size_t pieces = 0;
    doc->write_to([&](std::string_view piece) {
        pieced.append(piece);
        ++pieces;
    });
    EXPECT_GT(pieces, 1u);
    EXPECT_EQ(pieced, doc->to_string());

    // The sink's own exception has to come out of write_to unchanged, and the sink must not be
    // called again after it has failed. One call in total shows both.
    std::size_t calls = 0;
    EXPECT_THROW(doc->write_to([&](std::string_view) {
        ++calls;
        throw std::runtime_error("disk full");
    }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1u);
}

TEST(Document, LongAttributeValuesAreSetAndWrittenInPieces) {
    // Values of megabytes, as a drawn run of a large design has: with every character the
    // serialiser escapes, one on a prefixed attribute, one set twice and one in a text node.
    auto doc = Document::parse(kDrawing);
    std::string special;
    // One round is 13 bytes in UTF-8, the accented letter taking two, so the whole value is about
    // 1.3 MB before escaping. Line breaks and tabs are included because they have to be escaped
    // inside an attribute: an XML reader turns them into spaces otherwise.
    for (int i = 0; i < 100000; ++i) special += "a<b>&\"'\n\r\t\u00e9 ";
    std::string plain(1 << 21, '7');
    Node root = doc->root();
    Node first = root.append(doc->create_element("svg:path"));
    first.set("d", "short");
    // The long value replaces the short one instead of standing beside it. The attribute count of
    // two further down confirms that d exists once, next to the angle.
    first.set("d", special);
    first.set("korvanell:angle", plain);
    Node second = root.append(doc->create_element("svg:path"));
    // Dropping five characters gives a length that is no power of two, so that the end of the
    // value does not fall on a round boundary.
    second.set("d", plain.substr(5));
    second.add_child("svg:title").set_text(special);
    EXPECT_EQ(first.get("d"), special);
    EXPECT_EQ(first.get("korvanell:angle"), plain);
    EXPECT_EQ(first.attributes().size(), 2u);

    std::string pieced;
    doc->write_to([&](std::string_view piece) { pieced.append(piece); });
    const std::string whole = doc->to_string();
    EXPECT_EQ(pieced, whole);
    // A run whose output is thrown away shows that writing leaves the tree as it was: the value
    // and the full text are compared again afterwards.
    doc->write_to([&](std::string_view) {});
    EXPECT_EQ(first.get("d"), special);
    EXPECT_EQ(doc->to_string(), whole);

    // The serialiser would hand a whole value over at once, escaped and copied twice.
    auto values_only = Document::parse(kDrawing);
    values_only->root().append(values_only->create_element("svg:path")).set("d", special);
    std::size_t largest = 0;
    values_only->write_to([&](std::string_view piece) { largest = std::max(largest, piece.size()); });
    // The value alone is about 1.3 MB and grows when escaped, so a largest piece below 1 MiB
    // proves that it was divided.
    EXPECT_LT(largest, std::size_t{1} << 20);
}

TEST(Document, CommittedChildrenAreWrittenAsTheyWereAndLeaveTheTree) {
    // Children of every kind the writer escapes or streams: a label of non-ASCII characters,
    // values with markup characters, a value of megabytes, prefixed names, nested elements, a
    // comment and a text.
    auto doc = Document::parse(kDrawing);
    // The group already holds b, a comment and u. The elements added here come after them, so
    // committing up to a child covers old and new content together.
    Node group = doc->get_element_by_id("grp");
    std::string special;
    for (int i = 0; i < 1000; ++i) special += "a<b>&\"'\n\r\t\u00e9 ";
    Node path = group.append(doc->create_element("svg:path"));
    path.set("id", "object7");
    path.set("inkscape:label", "Faden schneiden \u00e9\u00e8 \u4e2d");
    path.set("d", std::string(3 << 20, '5'));
    path.set("korvanell:angle", special);
    Node inner = group.append(doc->create_element("svg:g"));
    inner.set("id", "marker");
    inner.add_child("svg:rect").set("id", "frame12");
    inner.add_child("svg:rect").set("id", "frame90000000");
    inner.add_child("svg:use").set("xlink:href", "#a");
    inner.add_child("svg:title").set_text(special);
    // The text before anything is committed is the reference: committing may take nodes out of the
    // tree but must not change a byte of what is written.
    const std::string whole = doc->to_string();

    group.commit_children(group.first_child());  // nothing before the first: nothing happens
    EXPECT_EQ(doc->get_element_by_id("b"), group.first_child());
    const auto before = doc->change_count();
    // The children before the given one are committed and the given one stays. Here b, the
    // comment, u and the long path go, and only inner is left.
    group.commit_children(inner);
    EXPECT_EQ(group.children(), std::vector<Node>{inner});
    // Committed elements can no longer be found by id, although their markup is still part of the
    // document's text.
    EXPECT_FALSE(doc->get_element_by_id("object7"));
    EXPECT_TRUE(doc->get_element_by_id("marker"));
    EXPECT_GT(doc->change_count(), before);
    // Without an argument all remaining children are committed, the subtree of inner with them, so
    // marker disappears from the lookup as well.
    group.commit_children();
    EXPECT_TRUE(group.children().empty());
    EXPECT_FALSE(doc->get_element_by_id("marker"));
    EXPECT_FALSE(doc->get_element_by_id("b"));
    EXPECT_EQ(doc->to_string(), whole);
    std::string pieced;
    doc->write_to([&](std::string_view piece) { pieced.append(piece); });
    EXPECT_EQ(pieced, whole);

    // What comes after follows the committed markup; the committed ids stay taken.
    std::string later;
    // Ten ids are drawn so that a generator counting upwards from one would reach object7. The
    // second prefix ends in a digit: frame1 followed by 2 would spell the committed id frame12.
    for (int i = 0; i < 10; ++i) {
        later = doc->generate_unique_id("object");
        EXPECT_NE(later, "object7");
        EXPECT_NE(doc->generate_unique_id("frame1"), "frame12");
    }
    group.append(doc->create_element("svg:rect")).set("id", later);
    // These ids are held by committed elements alone, one of them with a large number in it. An
    // element that claims one and is then placed must end up with another id, or the file would
    // hold the id twice.
    for (const char* id : {"marker", "frame90000000", "frame12"}) {
        Node clash = group.append(doc->create_element("svg:circle"));
        clash.set("id", id);
        Node moved = group.append(doc->create_element("svg:g"));
        moved.append(clash);  // placed again: its id is checked
        EXPECT_NE(clash.id(), id);
    }
    group.commit_children();
    const std::string grown = doc->to_string();
    // Committed markup stays ahead of children added later, so the order of drawing is kept.
    EXPECT_LT(grown.find("Faden"), grown.find("<rect id=\"" + later));
    EXPECT_EQ(count_of(grown, "Faden schneiden \u00e9\u00e8 \u4e2d"), 1u);  // written as characters
    // Reading the result back shows that the committed text and the freshly written nodes join
    // into well-formed XML.
    EXPECT_EQ(Document::parse(grown)->to_string(), grown);
}

TEST(Document, RedundantInnerDeclarationsCollapseOntoTheRoot) {
    auto doc =
        Document::parse(R"(<svg xmlns="http://www.w3.org/2000/svg"><g xmlns:k="http://korvanell.org/namespace">)"
                        R"(<path id="p" k:angle="5"/><g xmlns="http://www.w3.org/2000/svg" id="inner"/></g></svg>)");
    Node p = doc->get_element_by_id("p");
    EXPECT_EQ(p.get("korvanell:angle"), "5");
    // The file binds the prefix k to this namespace, yet names are reported with the program's own
    // prefix. Callers can therefore compare names without knowing what prefix a file chose.
    EXPECT_EQ(p.attributes().back().first, "korvanell:angle");
    EXPECT_TRUE(doc->get_element_by_id("inner").has_tag("svg:g"));
    const std::string out = doc->to_string();
    EXPECT_EQ(count_of(out, "http://korvanell.org/namespace"), 1u);
    // The inner group repeats the default namespace that it would inherit anyway. The repetition
    // goes away, leaving the address once in the whole text.
    EXPECT_EQ(count_of(out, "http://www.w3.org/2000/svg"), 1u) << out;
    EXPECT_EQ(Document::parse(out)->get_element_by_id("p").get("korvanell:angle"), "5");
}

TEST(Document, MalformedInputRaisesXmlSyntaxError) {
    // Besides broken markup, the list has an empty text, a prefix that is not declared, an entity
    // that is not declared and an attribute given twice. Each is an error to the parser and none
    // may be repaired silently.
    for (const char* bad :
         {"", "<svg", "<svg></g>", "not xml", "<svg><a:b/></svg>", "<svg>&undefined;</svg>", "<svg a='1' a='2'/>"}) {
        EXPECT_THROW(Document::parse(bad), host::XMLSyntaxError) << bad;
    }
    // Failures to read the file have their own error type, apart from faults in its content. A
    // directory counts as a failure to read, like a missing file.
    EXPECT_THROW(Document::load_file("/nonexistent/file.svg"), host::OSError);
    EXPECT_THROW(Document::load_file("/tmp"), host::OSError);
}

TEST(Document, EveryTruncationOrByteFlipFailsCleanly) {
    const std::string text = kDrawing;
    // The text is cut after each possible length, from nothing to one byte short of the end. A cut
    // may raise the syntax error or leave a readable document; another exception type would fail
    // the test.
    for (size_t len = 0; len < text.size(); ++len) {
        try {
            auto doc = Document::parse(text.substr(0, len));
            doc->to_string();
        } catch (const host::XMLSyntaxError&) {}
    }
    for (size_t i = 0; i < text.size(); i += 3) {
        std::string mutated = text;
        // The mask changes four bits of a byte and often its role: '<' (0x3c) becomes 'f' (0x66).
        // Every third byte is tried to keep the run short.
        mutated[i] = static_cast<char>(mutated[i] ^ 0x5a);
        try {
            auto doc = Document::parse(mutated);
            // Composing the transforms makes the damaged transform texts be read, which parsing
            // alone does not report. That is why a ValueError is accepted in this loop and not in
            // the one above.
            for (Node n : doc->root().self_and_descendants()) n.composed_transform();
            doc->to_string();
        } catch (const host::XMLSyntaxError&) {
        } catch (const host::ValueError&) {  // a damaged transform text
        }
    }
}

TEST(Document, NoEntityExpansionOrExternalLoading) {
    // An external entity must neither be fetched nor expanded; the reference stays as written.
    const std::string text = R"(<?xml version="1.0"?>
<!DOCTYPE svg [<!ENTITY secret SYSTEM "file:///etc/hostname"><!ENTITY big "aaaaaaaaaa">]>
<svg xmlns="http://www.w3.org/2000/svg"><text id="t">&secret;&big;</text></svg>)";
    auto doc = Document::parse(text);
    const std::string out = doc->to_string();
    // The reference itself must survive in the written text: dropping it would lose content, and
    // replacing it would mean that the named file had been read.
    EXPECT_NE(out.find("&secret;"), std::string::npos);
    EXPECT_EQ(out.find("aaaaaaaaaa</text>"), std::string::npos);
}

TEST(Document, LargeDocumentsLoadButEntitiesStillDoNotAmplify) {
    // Imported designs carry path data of tens of megabytes in one attribute.
    std::string d = "M 0,0";
    // The value grows to 24 MiB, more than libxml2 takes for a single value unless its size limits
    // are lifted.
    d.reserve(24u << 20);
    while (d.size() < (24u << 20)) d += " L 1.5,2.5";
    auto doc = Document::parse("<svg xmlns=\"http://www.w3.org/2000/svg\"><path id=\"p\" d=\"" + d + "\"/></svg>");
    EXPECT_EQ(doc->get_element_by_id("p").get("d")->size(), d.size());

    // Nested entities used in an attribute must not blow up, lifted size limits or not.
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a0 \"hahahahahahahahahaha\">";
    // Each level refers ten times to the level before it, so fully expanding a9 would give 10^9
    // copies of the text of a0 from a document of a few hundred bytes.
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) laughs += "&a" + std::to_string(i - 1) + ";";
        laughs += "\">";
    }
    laughs += "]><svg xmlns=\"http://www.w3.org/2000/svg\"><path id=\"p\" d=\"&a9;\"/></svg>";
    try {
        auto bomb = Document::parse(laughs);
        const auto value = bomb->get_element_by_id("p").get("d");
        // Either outcome passes as long as the value stays below 1 MiB. A missing attribute counts
        // as size zero.
        EXPECT_LT(value ? value->size() : 0, 1u << 20);
    } catch (const host::XMLSyntaxError&) {
        // Refusing the document is as good as not expanding it.
    }
}

// A document whose internal subset declares `entities` and whose one path carries `d`, its
// style element `style`.
std::string with_entities(const std::string& entities, const std::string& d, const std::string& style = "") {
    // The arguments are inserted without escaping, so that "&name;" in d or style stays a live
    // reference for the parser to resolve.
    return "<?xml version=\"1.0\"?><!DOCTYPE svg [" + entities +
           "]><svg xmlns=\"http://www.w3.org/2000/svg\"><style id=\"s\">" + style + "</style><path id=\"p\" d=\"" + d +
           "\"/></svg>";
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(Document, EntityReferencesInAValueAreReadInOnePass) {
    // A hundred thousand references to one short entity: joined reference by reference, the text
    // so far was copied at each of them, some forty gigabytes here.
    constexpr int references = 100'000;
    // The time limit is part of the check: work that grows with the square of the reference count
    // would give the right text, only far too late. Twenty seconds leaves room for slow machines
    // and instrumented builds.
    const auto start = std::chrono::steady_clock::now();
    auto doc = Document::parse(
        with_entities("<!ENTITY l \" L 1,2\"><!ENTITY m \"M 0,0&l;\">", "&m;" + repeated("&l;", references)));
    const std::string d = doc->get_element_by_id("p").get("d").value_or("");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // The entity m contains one reference to l, so the segment appears once more than the number
    // of direct references. This also checks an entity nested in another.
    EXPECT_EQ(d, "M 0,0" + repeated(" L 1,2", references + 1));
}

TEST(Document, EntityReferencesThatExpandBeyondTheBoundAreRefused) {
    // With 1024 bytes for each reference the sizes are easy to work out: 20,000 references give
    // 20,480,000 bytes, and 9,000 in each of two places give 18,432,000 together.
    const std::string kilobyte = "<!ENTITY k \"" + std::string(1024, 'x') + "\">";
    const struct {
        const char* where;
        std::string text;
    } cases[] = {
        // 20 MB from 20 000 references in one attribute, and in a style element's text
        {"attribute", with_entities(kilobyte, repeated("&k;", 20'000))},
        {"text", with_entities(kilobyte, "M 0,0", repeated("&k;", 20'000))},
        // 9 MB in each of two places: the bound is the document's
        {"both", with_entities(kilobyte, repeated("&k;", 9'000), repeated("&k;", 9'000))},
    };
    for (const auto& c : cases) EXPECT_THROW(Document::parse(c.text), host::DocumentLimitError) << c.where;

    // Below the bound the references read as they expand, in values and in text.
    auto doc = Document::parse(with_entities(kilobyte, repeated("&k;", 3'000), repeated("&k;", 3'000)));
    // Both places together expand to 6,144,000 bytes and are accepted. With the refused cases this
    // puts the limit between about 6 and 18 million bytes for one document.
    EXPECT_EQ(doc->get_element_by_id("p").get("d")->size(), 3'000u * 1024);
}

// Some drawing programs declare their namespace names as entities and write the declarations
// with references to them: the elements belong to the namespaces named, as in the editor.
TEST(Document, NamespaceNamesWrittenWithEntityReferencesAreTheNamespacesTheyName) {
    // The address of the SVG namespace is itself built from another entity, so two levels have to
    // be resolved before an element can be matched to its namespace.
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n"
        "\t<!ENTITY w3 \"http://www.w3.org\">\n"
        "\t<!ENTITY ns_svg \"&w3;/2000/svg\">\n"
        "\t<!ENTITY ns_xlink \"http://www.w3.org/1999/xlink\">\n"
        "\t<!ENTITY st0 \"fill:#FF0000;\">\n"
        "]>\n";
    auto doc = Document::parse(head +
                               "<svg version=\"1.1\" id=\"Layer_1\" xmlns=\"&ns_svg;\" xmlns:xlink=\"&ns_xlink;\" "
                               "><path id=\"p\" "
                               "style=\"&st0;\" d=\"M0,0 L10,0\"/><use id=\"u\" xlink:href=\"#p\"/></svg>");
    // Had the reference been taken literally, the root would belong to a namespace called
    // "&ns_svg;" and no lookup by SVG tag would work in this document.
    EXPECT_TRUE(doc->root().has_tag("svg:svg"));
    const Node path = doc->get_element_by_id("p");
    ASSERT_TRUE(path);
    EXPECT_TRUE(path.has_tag("svg:path"));
    EXPECT_EQ(path.get("style"), "fill:#FF0000;");
    EXPECT_EQ(doc->get_element_by_id("u").get("xlink:href"), "#p");
    const std::string out = doc->to_string();
    // The declaration is written with the resolved address and no longer depends on the entity.
    EXPECT_NE(out.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos) << out;

    // The namespace names count towards the document's bound on what its entities expand to.
    std::string many;
    // That makes 17,408,000 bytes in a namespace declaration alone, so a bound applied only to
    // ordinary attributes and text would not notice it.
    for (int i = 0; i < 17'000; ++i) many += "&k;";
    const std::string kilobyte = "<!ENTITY k \"" + std::string(1024, 'x') + "\">";
    EXPECT_THROW(Document::parse("<!DOCTYPE svg [" + kilobyte +
                                 "]><svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:big=\"" + many + "\"/>"),
                 host::DocumentLimitError);
}

TEST(Node, TagsAttributesAndText) {
    auto doc = Document::parse(kDrawing);
    Node a = doc->get_element_by_id("a");
    EXPECT_EQ(a.tag(), "svg:path");
    EXPECT_EQ(a.local_name(), "path");
    // A tag can be asked for by prefix or by full address in braces. A bare name means an element
    // in no namespace, so it does not match an SVG path.
    EXPECT_TRUE(a.has_tag("svg:path"));
    EXPECT_TRUE(a.has_tag("{http://www.w3.org/2000/svg}path"));
    EXPECT_FALSE(a.has_tag("path"));
    EXPECT_EQ(a.get("korvanell:fill_method"), "tatami_fill");
    EXPECT_EQ(a.get("{http://korvanell.org/namespace}angle"), "45");
    EXPECT_FALSE(a.get("korvanell:missing"));
    // With a second argument a missing attribute gives that default; without one it gives an empty
    // result.
    EXPECT_EQ(a.get("korvanell:missing", "dflt"), "dflt");
    EXPECT_FALSE(a.has("fill_method"));  // no-namespace attribute of the same local name

    a.set("korvanell:satin_column", "true");
    a.set("style", R"(fill:"<&>")");
    EXPECT_EQ(a.get("style"), R"(fill:"<&>")");
    // The return value says whether there was anything to remove, so removing the same attribute
    // again is no error.
    EXPECT_TRUE(a.remove_attribute("korvanell:angle"));
    EXPECT_FALSE(a.remove_attribute("korvanell:angle"));
    // An unknown prefix throws instead of reading as a missing attribute, so a misspelt prefix
    // cannot pass unnoticed.
    EXPECT_THROW(a.get("nope:x"), host::ValueError);

    std::vector<std::string> names;
    for (const auto& [name, value] : a.attributes()) names.push_back(name);
    // Attributes keep the order of the file, and new ones go to the end. Removing the angle closes
    // the gap without disturbing the rest.
    EXPECT_EQ(names, (std::vector<std::string>{"id", "d", "korvanell:fill_method", "korvanell:satin_column", "style"}));

    auto back = Document::parse(doc->to_string());
    EXPECT_EQ(back->get_element_by_id("a").get("style"), R"(fill:"<&>")");
    EXPECT_EQ(back->get_element_by_id("a").get("korvanell:satin_column"), "true");

    Node layer = doc->get_element_by_id("layer1");
    EXPECT_EQ(layer.label(), "Layer 1");
    EXPECT_EQ(layer.groupmode(), "layer");
    EXPECT_TRUE(layer.is_layer());
    EXPECT_FALSE(doc->get_element_by_id("grp").is_layer());

    Node t = doc->get_element_by_id("t");
    EXPECT_EQ(t.text(), "Hello");
    // Text after an element's end tag belongs to that element as its tail, not to the parent's
    // text. The text of t therefore ends at the tspan.
    EXPECT_EQ(doc->get_element_by_id("ts").tail(), "tail");
    t.set_text("a < b & c");
    EXPECT_EQ(t.text(), "a < b & c");
    EXPECT_EQ(Document::parse(doc->to_string())->get_element_by_id("t").text(), "a < b & c");
}

TEST(Node, NavigationInDocumentOrder) {
    auto doc = Document::parse(kDrawing);
    Node root = doc->root();
    EXPECT_EQ(ids_of(root.children()), (std::vector<std::string>{"nv", "layer1", "layer2"}));
    EXPECT_EQ(ids_of(root.descendants()),
              (std::vector<std::string>{"nv", "g1", "g2", "layer1", "a", "grp", "b", "u", "layer2", "t", "ts"}));
    Node u = doc->get_element_by_id("u");
    // Ancestors come nearest first and include the root, the "?" at the end.
    EXPECT_EQ(ids_of(u.ancestors()), (std::vector<std::string>{"grp", "layer1", "?"}));
    EXPECT_EQ(u.parent().id(), "grp");
    EXPECT_EQ(u.root(), root);
    EXPECT_EQ(u.previous_sibling().id(), "b");  // the comment is skipped
    EXPECT_FALSE(u.next_sibling());
    // Positions count elements only: b is 0, the comment has no number and u is 1.
    EXPECT_EQ(u.index(), 1u);
    EXPECT_FALSE(root.parent());
    EXPECT_TRUE(doc->get_element_by_id("layer1").is_ancestor_of(u));
    EXPECT_FALSE(u.is_ancestor_of(u));

    std::vector<std::string> walked;
    // What the callback returns decides only whether the walk goes below the current node. The
    // group itself is visited, while b and u under it are not.
    doc->get_element_by_id("layer1").walk([&](Node n) {
        walked.push_back(*n.id());
        return n.id() != "grp";  // do not enter grp
    });
    EXPECT_EQ(walked, (std::vector<std::string>{"layer1", "a", "grp"}));
}

TEST(Node, ComposedTransformIncludesEveryAncestor) {
    auto doc = Document::parse(kDrawing);
    Node b = doc->get_element_by_id("b");
    // The point goes through the innermost transform first. In the opposite order the translation
    // would be rotated and scaled too, and the point would land elsewhere.
    const host::Point p = b.composed_transform().apply({1, 0});
    EXPECT_NEAR(p.x, 10, 1e-12);  // rotate(90) -> (0,1), scale(2) -> (0,2), translate -> (10,2)
    EXPECT_NEAR(p.y, 2, 1e-12);
    // Setting the identity removes the attribute instead of writing a transform that does nothing.
    b.set_transform(host::Transform());
    EXPECT_FALSE(b.has("transform"));
    b.set_transform(host::Transform::translate(1, 2));
    EXPECT_EQ(b.transform(), host::Transform::translate(1, 2));
}

// Transforms are read once and kept: every way the attribute can change must be seen.
TEST(Node, TransformIsReadAgainAfterEveryChangeToIt) {
    auto doc = Document::parse(kDrawing);
    Node grp = doc->get_element_by_id("grp");
    Node b = doc->get_element_by_id("b");
    // The rotated point is scaled by the group and moved by 10, so the result is 10 minus the
    // group's factor. Each check below can thus read off which scale was used.
    auto x_of_b = [&] { return b.composed_transform().apply({0, 1}).x; };  // rotate(90): (-1, 0) before the group
    EXPECT_NEAR(x_of_b(), 10 - 2, 1e-12);

    grp.set("transform", "scale(3)");
    EXPECT_NEAR(x_of_b(), 10 - 3, 1e-12);
    grp.set_transform(host::Transform::scale(4));
    EXPECT_NEAR(x_of_b(), 10 - 4, 1e-12);
    // A long value takes a path of its own into the tree.
    std::string long_text = "scale(5)";
    while (long_text.size() < (std::size_t{1} << 17)) long_text += " translate(0, 0)";
    // The text is at least 131,072 bytes long, but the added translations by zero do nothing, so
    // the factor is still 5.
    grp.set("transform", long_text);
    EXPECT_NEAR(x_of_b(), 10 - 5, 1e-12);
    grp.remove_attribute("transform");
    // Without the attribute the group counts as the identity, a factor of 1. A kept value would
    // still give 5.
    EXPECT_NEAR(x_of_b(), 10 - 1, 1e-12);

    // What cannot be read is refused every time it is asked, with a message of its start only.
    grp.set("transform", "scale(2) " + long_text + " scale(nan)");
    // The second round matters: a failed reading must not be remembered as a finished one, which
    // would make the next call return a transform that was never read.
    for (int i = 0; i < 2; ++i) {
        try {
            b.composed_transform();
            ADD_FAILURE() << "read a transform of no number";
        } catch (const host::ValueError& e) {
            // The attribute holds more than a hundred thousand characters. The message quotes the
            // beginning, enough to recognise the text, and stays under 300.
            EXPECT_LT(std::strlen(e.what()), 300u) << i;
            EXPECT_NE(std::string(e.what()).find("invalid transform \"scale(2) scale(5) translate"), std::string::npos)
                << e.what();
        }
    }
    grp.set("transform", "scale(6)");
    EXPECT_NEAR(x_of_b(), 10 - 6, 1e-12);

    // Changed in another document and brought back.
    auto other = Document::parse(R"(<svg xmlns="http://www.w3.org/2000/svg"><g id="layer"/></svg>)");
    // The handle of b goes along with its group. The change is made while the group belongs to the
    // other document, so a value kept by the first one would be out of date on return.
    other->root().append(grp);
    grp.set("transform", "scale(7)");
    doc->get_element_by_id("layer1").append(grp);
    EXPECT_NEAR(x_of_b(), 10 - 7, 1e-12);
}

TEST(Node, EditingKeepsTheIdIndexRight) {
    auto doc = Document::parse(kDrawing);
    Node layer2 = doc->get_element_by_id("layer2");
    Node a = doc->get_element_by_id("a");

    // Moving keeps the id; removing takes it out of the index, re-inserting puts it back.
    layer2.append(a);
    EXPECT_EQ(a.parent(), layer2);
    // An element keeps its id when moved within its document. The check for a clash must not take
    // the element's own entry for another holder of the id.
    EXPECT_EQ(doc->get_element_by_id("a"), a);
    a.remove();
    EXPECT_FALSE(a.parent());
    EXPECT_FALSE(doc->get_element_by_id("a"));
    EXPECT_EQ(a.get("d"), "M 0,0 L 1,1");  // the handle stays usable
    layer2.insert(0, a);
    EXPECT_EQ(doc->get_element_by_id("a"), a);
    EXPECT_EQ(layer2.first_child(), a);

    // A copy placed next to its original gets an id of its own, its subtree too.
    Node grp = doc->get_element_by_id("grp");
    Node copy = grp.copy();
    // A copy outside the tree may carry the same id as its original. The clash is settled only
    // when the copy is placed, which is why the id differs after the next step.
    EXPECT_EQ(copy.id(), "grp");
    grp.add_next(copy);
    EXPECT_NE(copy.id(), "grp");
    EXPECT_EQ(doc->get_element_by_id(*copy.id()), copy);
    EXPECT_EQ(doc->get_element_by_id("grp"), grp);
    const auto copied_children = copy.children();
    ASSERT_EQ(copied_children.size(), 2u);
    EXPECT_NE(copied_children[0].id(), "b");
    // The path a was moved to layer2 before, so grp is now the first child of layer1 and b the
    // first child of grp. The lookup must still lead to the original and not to the copy.
    EXPECT_EQ(doc->get_element_by_id("b"), doc->get_element_by_id("layer1").children()[0].children()[0]);

    // Attribute edits of ids are seen by lookups.
    Node b = doc->get_element_by_id("b");
    b.set_id("renamed");
    // The old id must lead nowhere after the renaming. The copied child cannot answer to it
    // either, as it got a new id when it was placed.
    EXPECT_FALSE(doc->get_element_by_id("b"));
    EXPECT_EQ(doc->get_element_by_id("renamed"), b);
    b.remove_attribute("id");
    EXPECT_FALSE(doc->get_element_by_id("renamed"));

    // A shallow copy has the attributes only.
    Node shallow = grp.copy(false);
    EXPECT_TRUE(shallow.children().empty());
    EXPECT_EQ(shallow.get("transform"), "scale(2)");

    // Nothing can be placed inside itself, and the root stays.
    EXPECT_THROW(grp.children()[0].append(doc->get_element_by_id("layer1")), host::ValueError);
    EXPECT_THROW(grp.append(grp), host::ValueError);
    EXPECT_THROW(doc->root().remove(), host::ValueError);

    // add_previous / replace_with
    Node fresh = grp.add_previous(doc->create_element("svg:rect"));
    EXPECT_EQ(grp.previous_sibling(), fresh);
    Node circle = doc->create_element("svg:circle");
    fresh.replace_with(circle);
    EXPECT_EQ(grp.previous_sibling(), circle);
    // A replaced node is detached, not destroyed, so its handle can still be asked for a parent
    // and finds none.
    EXPECT_FALSE(fresh.parent());
}

TEST(Node, DuplicateIdsInTheFileGiveTheFirstInDocumentOrder) {
    auto doc = Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg"><g><path id="x" d="1"/></g><path id="x" d="2"/></svg>)");
    EXPECT_EQ(doc->get_element_by_id("x").get("d"), "1");
    Node first = doc->get_element_by_id("x");
    // Once the first holder of the id is gone, the second must be found. An index that dropped the
    // later duplicate at loading would now find nothing.
    first.remove();
    EXPECT_EQ(doc->get_element_by_id("x").get("d"), "2");
}

TEST(Node, MovingBetweenDocuments) {
    auto src = Document::parse(kDrawing);
    auto dst =
        Document::parse(R"(<svg xmlns="http://www.w3.org/2000/svg"><g id="layer"/><path id="a" d="dst"/></svg>)");
    Node a = src->get_element_by_id("a");
    dst->get_element_by_id("layer").append(a);
    EXPECT_EQ(&a.document(), dst.get());
    // The move has to update both indexes: the source forgets the id, and the target gives the
    // element a new one because its own path already uses it.
    EXPECT_FALSE(src->get_element_by_id("a"));
    EXPECT_NE(a.id(), "a");  // clashes with dst's own "a"
    EXPECT_EQ(a.get("korvanell:fill_method"), "tatami_fill");
    src.reset();  // the moved element no longer depends on its first document
    const std::string out = dst->to_string();
    EXPECT_NE(out.find(R"(korvanell:fill_method="tatami_fill")"), std::string::npos) << out;
    // The target did not declare this namespace. It must gain exactly one declaration, or the
    // attribute's prefix would mean nothing in the written file.
    EXPECT_EQ(count_of(out, "xmlns:korvanell"), 1u);
}

// A command that only reads must hand the document back as it came: no declaration of a
// namespace the file never uses; one declared further down moves to the root.
TEST(Document, DeclaresOnlyTheNamespacesTheDocumentUses) {
    auto plain = Document::parse(R"(<svg xmlns="http://www.w3.org/2000/svg"><path id="p" d="M 0 0"/></svg>)");
    const std::string out = plain->to_string();
    for (const char* unused : {"xmlns:xlink", "xmlns:inkscape", "xmlns:sodipodi", "xmlns:korvanell"}) {
        EXPECT_EQ(count_of(out, unused), 0u) << unused << " in " << out;
    }
    // The declaration appears as soon as an attribute needs it; the caller does nothing beyond
    // setting a prefixed name.
    plain->get_element_by_id("p").set("korvanell:fill_method", "tatami_fill");
    EXPECT_EQ(count_of(plain->to_string(), "xmlns:korvanell="), 1u);

    auto nested = Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg"><g xmlns:korvanell="http://korvanell.org/namespace">)"
        R"(<path korvanell:fill_method="tatami_fill"/></g></svg>)");
    const std::string hoisted = nested->to_string();
    EXPECT_EQ(count_of(hoisted, "xmlns:korvanell="), 1u) << hoisted;
    // Standing before the first "<g" means standing in the root's start tag. The attribute on the
    // path reaches the declaration from there.
    EXPECT_LT(hoisted.find("xmlns:korvanell="), hoisted.find("<g")) << hoisted;
}

TEST(Document, UniqueIdsAndXPath) {
    auto doc = Document::parse(R"(<svg xmlns="http://www.w3.org/2000/svg"><path id="path1"/><path id="path2"/></svg>)");
    const std::string id = doc->generate_unique_id("path");
    EXPECT_EQ(id.rfind("path", 0), 0u);
    EXPECT_NE(id, "path1");
    EXPECT_NE(id, "path2");
    std::unordered_set<std::string> block{"use1", "use2"};
    // The caller's blocked names count as taken although no element has them. The next call must
    // not give use3 again either, even though that id has not been placed in the document.
    EXPECT_EQ(doc->generate_unique_id("use", &block), "use3");
    EXPECT_NE(doc->generate_unique_id("use", &block), "use3");

    Node fresh = doc->root().add_child("svg:g");
    // The new id begins with the element's local name. A second call returns the same id, so
    // asking again does not rename the element.
    const std::string gid = fresh.ensure_id();
    EXPECT_EQ(gid.rfind("g", 0), 0u);
    EXPECT_EQ(fresh.ensure_id(), gid);

    auto full = Document::parse(kDrawing);
    EXPECT_EQ(ids_of(full->xpath("//svg:path")), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ids_of(full->xpath(".//*[@korvanell:fill_method]")), (std::vector<std::string>{"a"}));
    // With a node given, a relative path starts there, so a, which is a child of layer1, is not
    // found. Without one the search covers the document.
    EXPECT_EQ(ids_of(full->xpath("./svg:path", full->get_element_by_id("grp"))), (std::vector<std::string>{"b"}));
    EXPECT_THROW(full->xpath("//[["), host::ValueError);
    // A prefix the program does not know is reported like a malformed expression instead of giving
    // an empty result.
    EXPECT_THROW(full->xpath("//nope:x"), host::ValueError);
}

TEST(Document, SelectionLayersAndRootHelpers) {
    auto doc = Document::parse(kDrawing);
    // Ids that are not found are dropped and a repeated one counts once, while the order given is
    // kept. That order can differ from the document's, as the next two checks show.
    doc->set_selection(std::vector<std::string>{"b", "a", "missing", "b"});
    EXPECT_EQ(ids_of(doc->selection()), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(ids_of(doc->selection_in_document_order()), (std::vector<std::string>{"a", "b"}));
    doc->set_selection(std::vector<std::string>{"u", "grp"});
    // The element u is selected itself and also lies inside grp. It is listed once, at its first
    // place, and b is added as the only other descendant.
    EXPECT_EQ(ids_of(doc->selection_with_descendants()), (std::vector<std::string>{"u", "grp", "b"}));

    // The layer comes from the current-layer entry of the named view. In the bare document below
    // there is no such entry, and the root takes its place.
    EXPECT_EQ(doc->current_layer().id(), "layer2");
    EXPECT_EQ(ids_of(doc->guides()), (std::vector<std::string>{"g1", "g2"}));
    EXPECT_EQ(doc->name(), "my.design.svg");
    EXPECT_EQ(doc->namedview().id(), "nv");

    // metadata and defs are created once, then found.
    Node meta = doc->metadata();
    EXPECT_TRUE(meta.has_tag("svg:metadata"));
    EXPECT_EQ(doc->metadata(), meta);
    Node defs = doc->defs();
    EXPECT_EQ(doc->defs(), defs);
    Node entry = meta.add_child("korvanell:min_stitch_len_mm");
    entry.set_text("0.1");
    const std::string out = doc->to_string();
    EXPECT_NE(out.find("<korvanell:min_stitch_len_mm>0.1</korvanell:min_stitch_len_mm>"), std::string::npos) << out;

    auto bare = Document::parse(R"(<svg xmlns="http://www.w3.org/2000/svg"><g id="x"/></svg>)");
    EXPECT_EQ(bare->current_layer(), bare->root());
    EXPECT_TRUE(bare->guides().empty());
    EXPECT_FALSE(bare->name());
    EXPECT_FALSE(bare->namedview(false));
}

TEST(Document, PageSizeAndUnits) {
    struct Case {
        const char* attrs;
        double page_w, page_h, scale;
        const char* unit;
    };
    // Page sizes are in user units and the scale is pixels for each user unit. With 210mm over 210
    // units that is 96/25.4; with 8.5in and no viewBox the page is 8.5 * 96 = 816 wide. A size in
    // percent takes the viewBox, and a viewBox with five numbers is ignored. With 200 by 100 over
    // a square viewBox the width decides, giving 2.
    const Case cases[] = {
        {R"(width="210mm" height="297mm" viewBox="0 0 210 297")", 210, 297, 96 / 25.4, "mm"},
        {R"(width="100%" height="100%" viewBox="0,0,300,200")", 300, 200, 1, "px"},
        {R"(width="8.5in" height="11in")", 816, 1056, 1, "px"},
        {R"(viewBox="0 0 50 60")", 50, 60, 1, "px"},
        {R"(width="200" height="100" viewBox="0 0 100 100")", 100, 100, 2, "px"},
        {R"(width="10cm" height="10cm" viewBox="0 0 10 10")", 10, 10, 96 / 2.54, "cm"},
        {"", 0, 0, 1, "px"},
        {R"(width="5" viewBox="0 0 1 2 3")", 5, 0, 1, "px"},
    };
    for (const Case& c : cases) {
        auto doc = Document::parse(std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + c.attrs + "/>");
        EXPECT_NEAR(doc->page_width(), c.page_w, 1e-9) << c.attrs;
        EXPECT_NEAR(doc->page_height(), c.page_h, 1e-9) << c.attrs;
        EXPECT_NEAR(doc->scale(), c.scale, 1e-12) << c.attrs;
        EXPECT_EQ(doc->unit(), c.unit) << c.attrs;
    }

    auto mm = Document::parse(kDrawing);
    EXPECT_EQ(mm->document_unit(), "mm");
    // One inch is 25.4 units in this drawing. The lengths 72pt, 6pc and a bare 96, which counts as
    // pixels, are each one inch and must agree.
    EXPECT_NEAR(mm->unittouu("1in"), 25.4, 1e-9);
    EXPECT_NEAR(mm->unittouu("10mm"), 10, 1e-9);
    EXPECT_NEAR(mm->unittouu(" 2.5 cm "), 25, 1e-9);
    EXPECT_NEAR(mm->unittouu("72pt"), 25.4, 1e-9);
    EXPECT_NEAR(mm->unittouu("6pc"), 25.4, 1e-9);
    EXPECT_NEAR(mm->unittouu("96"), 25.4, 1e-9);
    EXPECT_NEAR(mm->uutounit(25.4, "px"), 96, 1e-9);
    EXPECT_NEAR(mm->uutounit(10, "mm"), 10, 1e-9);
    // In the unit that the page's width is written in, lengths convert without a rounding.
    const struct {
        const char* attrs;
        const char* length;
        double user_units;
    } exact[] = {
        {R"(width="210mm" height="297mm" viewBox="0 0 210 297")", "15mm", 15},
        {R"(width="100mm" height="100mm" viewBox="0 0 1000 1000")", "15mm", 150},
        {R"(width="8.5in" height="11in" viewBox="0 0 8.5 11")", "0.3in", 0.3},
    };
    for (const auto& c : exact) {
        auto doc = Document::parse(std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + c.attrs + "/>");
        // The comparison is exact on purpose. Going through pixels would multiply and divide by
        // 96/25.4 and could leave 15mm slightly off 15.
        EXPECT_EQ(doc->unittouu(c.length), c.user_units) << c.attrs;
        // The unit is cut from the last two characters of the length, so rows added to this table
        // need a unit of two letters.
        EXPECT_EQ(doc->uutounit(c.user_units, std::string_view(c.length).substr(std::strlen(c.length) - 2)),
                  std::stod(c.length))
            << c.attrs;
    }
    // The last two are texts that the C library's number parser would accept, as not-a-number and
    // as hexadecimal. As lengths both must be refused.
    for (const char* bad : {"", "mm", "10furlongs", "1e", "nan", "0x10"}) {
        EXPECT_THROW(mm->unittouu(bad), host::ValueError) << bad;
    }
}

TEST(Document, CreatedDocumentsWriteNewElementsWithPrefixes) {
    auto doc = Document::create();
    Node g = doc->root().add_child("svg:g");
    g.set("inkscape:groupmode", "layer");
    g.set("korvanell:ignore_object", "true");
    Node use = g.add_child("svg:use");
    use.set("xlink:href", "#x");
    // The prefix xml is bound by the XML standard itself and needs no declaration, but it has to
    // be accepted like the others.
    use.set("xml:space", "preserve");
    const std::string out = doc->to_string();
    EXPECT_NE(out.find("<g "), std::string::npos) << out;  // SVG elements use the default namespace
    auto back = Document::parse(out);
    Node g2 = back->root().first_child();
    EXPECT_TRUE(g2.has_tag("svg:g")) << out;
    EXPECT_EQ(g2.groupmode(), "layer");
    EXPECT_EQ(g2.get("korvanell:ignore_object"), "true");
    EXPECT_EQ(g2.first_child().get("xlink:href"), "#x");
    EXPECT_EQ(g2.first_child().get("xml:space"), "preserve");
    EXPECT_EQ(count_of(out, "xmlns:korvanell="), 1u);
}

TEST(Node, ReplaceDuplicateAndUnsafeValues) {
    auto doc = Document::parse(kDrawing);
    Node a = doc->get_element_by_id("a");
    a.set_label("Shape");
    Node fresh = a.replace_with(doc->create_element("svg:path"));
    EXPECT_EQ(fresh.id(), "a");  // id and label pass to the replacement
    EXPECT_EQ(fresh.label(), "Shape");
    EXPECT_EQ(doc->get_element_by_id("a"), fresh);
    Node labelled = doc->create_element("svg:rect");
    labelled.set_label("own");
    // The label passes on only where the replacement has none; one that is already set is kept.
    EXPECT_EQ(fresh.replace_with(labelled).label(), "own");

    Node grp = doc->get_element_by_id("grp");
    Node dup = grp.duplicate();
    EXPECT_EQ(grp.next_sibling(), dup);
    EXPECT_NE(dup.id(), "grp");
    EXPECT_NE(dup.children()[0].id(), "b");
    // Duplicating renames the copy and its children, so the id b still leads to the child of the
    // original group.
    EXPECT_EQ(doc->get_element_by_id("b").parent(), grp);
    // Copies rely on the root's declarations instead of carrying their own.
    EXPECT_EQ(dup.to_string().find("xmlns"), std::string::npos) << dup.to_string();

    // The list covers each way in which a name can fail: a character that is not allowed, a bad
    // first character, a prefix with nothing after it and more than one colon.
    for (const char* bad_name : {"has space", "1digit", "a<b", "korvanell:", "-dash", ".dot", "a:b:c", "tab\t"}) {
        EXPECT_THROW(a.set(bad_name, "x"), host::ValueError) << bad_name;
    }
    // Plain ASCII names are told apart without the XML library; the others still go to it.
    for (const char* good_name : {"_x", "data-a.b_1", "Z9", "\xc3\xa9t\xc3\xa9", "korvanell:a-b.c"}) {
        EXPECT_NO_THROW(a.set(good_name, "x")) << good_name;
        EXPECT_EQ(a.get(good_name), "x") << good_name;
    }
    EXPECT_THROW(doc->create_element("svg:bad name"), host::ValueError);
    const std::string text_before = doc->get_element_by_id("t").text();
    // These are a control character that XML cannot hold, a byte that does not occur in UTF-8, a
    // two-byte sequence without its second byte and an encoded surrogate. Attributes, text and
    // tails must all refuse them.
    for (const std::string& bad_value :
         {std::string("a\x01b"), std::string("\xff"), std::string("\xc3"), std::string("\xed\xa0\x80")}) {
        EXPECT_THROW(a.set("d", bad_value), host::ValueError);
        EXPECT_THROW(doc->get_element_by_id("t").set_text(bad_value), host::ValueError);
        EXPECT_THROW(doc->get_element_by_id("t").set_tail(bad_value), host::ValueError);
    }
    // Long text is looked at eight characters at a time: a bad character is found at every
    // place in the word, and characters XML holds pass at every place.
    for (std::size_t at = 0; at < 17; ++at) {
        for (const std::string bad : {"\x01", "\x1f", "\x80", "\xff", "\xc3"}) {
            // The value is three words of eight characters. Positions 0 to 16 cover each place in
            // the first two words and the start of the third, so a test that misses one place in a
            // word would show.
            std::string value(24, 'x');
            value.replace(at, 1, bad);
            EXPECT_THROW(a.set("d", value), host::ValueError) << at << " " << int(static_cast<unsigned char>(bad[0]));
        }
        for (const std::string good : {"\t", "\n", " ", "\x7f", "\xc3\xa9", "~"}) {
            std::string value(24, '!');
            // The accented letter replaces one character by two bytes. From position 7 or 15 it
            // runs across the border between two words, where looking at each word alone would not
            // be enough.
            value.replace(at, 1, good);
            EXPECT_NO_THROW(a.set("d", value)) << at;
            EXPECT_EQ(a.get("d"), value) << at;
        }
    }
    // A refused text leaves the old one in place.
    EXPECT_EQ(doc->get_element_by_id("t").text(), text_before);
    EXPECT_FALSE(text_before.empty());
    a.set("d", "tab\tline\nok");
    EXPECT_EQ(Document::parse(doc->to_string())->root().to_string().find("\x01"), std::string::npos);
    EXPECT_EQ(host::point_text(host::Point{3, -4.5}), "3, -4.5");
}

}  // namespace

TEST(Document, EveryChangeThroughANodeCountsAndReadsDoNot) {
    auto doc = host::Document::parse(
        "<svg xmlns='http://www.w3.org/2000/svg'><g id='g'><path id='a' d='M0 0'/><path id='b'/></g></svg>");
    host::Node g = doc->get_element_by_id("g"), a = doc->get_element_by_id("a"), b = doc->get_element_by_id("b");
    // The entries run in this order and rely on it: the style must be set before it can be
    // removed, and a is used by several entries before the last one replaces it.
    const struct {
        const char* what;
        std::function<void()> act;
    } changes[] = {
        {"set", [&] { a.set("style", "stroke:red"); }},
        {"remove attribute", [&] { a.remove_attribute("style"); }},
        {"text", [&] { a.set_text("t"); }},
        {"tail", [&] { a.set_tail(" "); }},
        {"append", [&] { g.append(doc->create_element("svg:rect")); }},
        {"move", [&] { g.insert(0, b); }},
        {"remove", [&] { b.remove(); }},
        {"replace", [&] { a.replace_with(doc->create_element("svg:circle")); }},
    };
    for (const auto& c : changes) {
        const auto before = doc->change_count();
        c.act();
        // The count has only to grow. A single call may count more than once, so code that
        // compares counts should test for a difference and not for a step of one.
        EXPECT_GT(doc->change_count(), before) << c.what;
    }
    // The root's attributes are counted apart: what only they decide is read once for a
    // document being built.
    const auto root_changes = doc->root_attribute_changes();
    g.set("style", "fill:red");
    // The group is not the root, so the same kind of change leaves this counter alone.
    EXPECT_EQ(doc->root_attribute_changes(), root_changes);
    doc->root().set("viewBox", "0 0 10 10");
    EXPECT_GT(doc->root_attribute_changes(), root_changes);
    const auto root_set = doc->root_attribute_changes();
    doc->root().remove_attribute("viewBox");
    EXPECT_GT(doc->root_attribute_changes(), root_set);
    const auto settled = doc->change_count();
    (void)doc->to_string();
    (void)doc->xpath("//svg:path");
    (void)g.first_child().get("style");
    // Writing, querying and reading must leave the count as it is; otherwise whatever is kept for
    // an unchanged document would be thrown away by merely looking at it.
    EXPECT_EQ(doc->change_count(), settled);

    // Serials tell documents apart even when one takes the other's place in memory.
    const auto serial = doc->serial();
    // The handles g, a and b belong to this document and are not used after this point.
    doc.reset();
    auto next = host::Document::parse("<svg xmlns='http://www.w3.org/2000/svg'/>");
    EXPECT_NE(next->serial(), serial);
}

namespace {

// `depth` nested groups with a path at the bottom, the way a generated or hostile file can
// nest them.
std::string nested_groups(int depth) {
    std::string s = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:korvanell='http://korvanell.org/namespace'>";
    // A level adds seven characters, "<g>" and "</g>", so eight for each leaves a little room and
    // the text is built without moving.
    s.reserve(s.size() + static_cast<size_t>(depth) * 8 + 100);
    for (int i = 0; i < depth; ++i) s += "<g>";
    s += "<path id='p' d='M 0,0 L 1,1' korvanell:angle='3'/>";
    for (int i = 0; i < depth; ++i) s += "</g>";
    return s + "</svg>";
}

}  // namespace

TEST(Document, DeepNestingIsHandledWithoutRecursion) {
    // Deep enough that a walk, copy, write or free that recursed per level would overflow the
    // stack.
    constexpr int kDepth = 100'000;
    auto doc = host::Document::parse(nested_groups(kDepth));
    size_t elements = 0;
    doc->root().walk([&](host::Node) {
        ++elements;
        return true;
    });
    // Two elements come on top of the groups: the root and the path. The path's ancestors are the
    // groups and the root, hence one more than the depth.
    EXPECT_EQ(elements, static_cast<size_t>(kDepth) + 2);
    host::Node p = doc->get_element_by_id("p");
    EXPECT_EQ(p.ancestors().size(), static_cast<size_t>(kDepth) + 1);

    host::Node top = doc->root().first_child();
    const std::string subtree = top.to_string();
    // Nothing is placed yet, so the copy has the same ids as its source and the two texts can be
    // compared directly.
    host::Node copy = top.copy();
    EXPECT_EQ(copy.to_string(), subtree);
    // Placed into the tree, the copy's path takes a new id and the document writes and reads
    // back whole.
    top.add_next(copy);
    const std::string out = doc->to_string();
    auto again = host::Document::parse(out);
    EXPECT_EQ(again->to_string(), out);
    const auto paths = again->xpath("//svg:path");
    ASSERT_EQ(paths.size(), 2u);
    // The second path is the copy's. It keeps its attributes across the round trip, and only its
    // id has changed.
    EXPECT_EQ(paths[1].get("korvanell:angle"), "3");
    EXPECT_NE(paths[1].id(), "p");
}

TEST(Node, DeepCopiesKeepNamespacesWhereverTheyAreDeclared) {
    auto doc = host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:a="urn:a">)"
        R"(<g id="g" xmlns:b="urn:b" a:x="1" b:y="2"><b:q xmlns:a="urn:a2" a:z="3">text<!--c--><![CDATA[d]]>)"
        R"(<r xmlns="urn:other" b:w="4"/></b:q><a:k/></g></svg>)");
    host::Node g = doc->get_element_by_id("g");
    host::Node copy = g.copy();
    // The prefix a means urn:a on the group and urn:a2 inside b:q. A copy that resolved prefixes
    // by name alone would mix the two up.
    EXPECT_EQ(copy.to_string(), g.to_string());
    g.add_next(copy);
    auto again = host::Document::parse(doc->to_string());
    const auto groups = again->xpath("/svg:svg/svg:g");
    ASSERT_EQ(groups.size(), 2u);
    // The comparison starts after the opening tag, because the placed copy has a new id there.
    // What lies inside has no ids and must be equal.
    EXPECT_EQ(groups[1].to_string().substr(groups[1].to_string().find('>')),
              groups[0].to_string().substr(groups[0].to_string().find('>')));
    const host::Node q = groups[1].first_child();
    EXPECT_EQ(q.namespace_uri(), "urn:b");
    // The checks after the round trip ask by address, so they hold whatever prefix the writer has
    // chosen for each namespace.
    EXPECT_EQ(q.get("{urn:a2}z"), "3");
    EXPECT_EQ(q.first_child().namespace_uri(), "urn:other");
    EXPECT_EQ(q.first_child().get("{urn:b}w"), "4");
}

TEST(Node, DeepCopiesFindEachPrefixAtItsOwnDepth) {
    // A prefix bound above the copied element, bound anew half way down and the default
    // namespace changed further down: each node of the copy keeps the namespaces it had.
    constexpr int kDepth = 3000;
    std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:p="urn:outer"><g id="top">)";
    for (int i = 0; i < kDepth; ++i) {
        if (i == kDepth / 2) {
            text += R"(<g xmlns:p="urn:inner" p:at="half">)";
        } else if (i == kDepth - 10) {
            text += R"(<q xmlns="urn:other" p:at="low">)";
        } else {
            text += i % 100 == 0 ? "<g p:at='" + std::to_string(i) + "'>" : std::string("<g>");
        }
    }
    // The tags close from the inside out, and the level that opened as q, ten from the bottom, has
    // to close as q.
    for (int i = kDepth; i-- > 0;) text += i == kDepth - 10 ? "</q>" : "</g>";
    text += "</g></svg>";
    auto doc = Document::parse(text);
    const char* queries[] = {"//*[@*[local-name()='at' and namespace-uri()='urn:outer']]",
                             "//*[@*[local-name()='at' and namespace-uri()='urn:inner']]",
                             "//*[namespace-uri()='urn:other']"};
    // Levels divisible by 100 carry the attribute. Those from 0 to 1400 see the outer binding: 15.
    // The inner one has level 1500, then 1600 to 2900, which are 14, and the q at 2990: 16. The q
    // and the nine groups below it inherit the changed default namespace: 10.
    const std::size_t once[] = {15, 16, 10};
    for (std::size_t q = 0; q < 3; ++q) ASSERT_EQ(doc->xpath(queries[q]).size(), once[q]) << queries[q];
    Node top = doc->get_element_by_id("top");
    Node copy = top.copy();
    EXPECT_EQ(copy.to_string(), top.to_string());
    top.add_next(copy);
    auto again = Document::parse(doc->to_string());
    // Original and copy each contribute the same number. A node of the copy that slipped into
    // another namespace would lower one count and perhaps raise another.
    for (std::size_t q = 0; q < 3; ++q) EXPECT_EQ(again->xpath(queries[q]).size(), 2 * once[q]) << queries[q];
}

TEST(Node, CopiesOfCopiesOutsideTheTreeKeepTheirNamespaces) {
    auto doc = host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape" )"
        R"(xmlns:k="urn:k"><path id="p" d="M 0,0 L 1,1" inkscape:label="rail" k:satin_column="true"/></svg>)");
    const host::Node p = doc->get_element_by_id("p");
    const host::Node once = p.copy();
    // The declarations stand on the root, which a copy outside the tree does not have above it. A
    // copy of that copy can only get them from its immediate source, so anything lost would show
    // from the second copy on.
    const host::Node twice = once.copy();
    host::Node thrice = twice.copy();
    for (const host::Node& c : {once, twice, thrice}) {
        EXPECT_EQ(c.namespace_uri(), "http://www.w3.org/2000/svg");
        EXPECT_EQ(c.get("{urn:k}satin_column"), "true");
        EXPECT_EQ(c.get("{http://www.inkscape.org/namespaces/inkscape}label"), "rail");
    }
    EXPECT_EQ(thrice.to_string(), once.to_string());
    doc->root().append(thrice);
    auto again = host::Document::parse(doc->to_string());
    const auto paths = again->xpath("//svg:path");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[1].get("{urn:k}satin_column"), "true");
}

TEST(Document, IndexPathFindsTheSameElementInACopyAndNothingWhereTheCopyLacksIt) {
    auto doc = host::Document::parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg"><g id="a"><!-- note --><rect id="r"/><g id="b"><path id="p"/></g></g></svg>)");
    auto copy = host::Document::parse(doc->to_string());
    const auto path = host::index_path(doc->get_element_by_id("p"));
    // From the root this reads: first child a, then its second element b, since the rectangle is
    // 0, then the first child p.
    EXPECT_EQ(path, (std::vector<size_t>{0, 1, 0}));  // comments are no elements
    EXPECT_EQ(host::node_at_index_path(*copy, path).get("id"), "p");
    EXPECT_EQ(host::node_at_index_path(*copy, {}), copy->root());
    copy->get_element_by_id("b").remove();
    // With b gone there is no element at position 1 under a. The result is an empty node, neither
    // the nearest element nor an error.
    EXPECT_FALSE(host::node_at_index_path(*copy, path));
}

// The library's allocation functions, failing requests of at least `failing_from` bytes while
// that is set, so that parsing and copying meet memory running out.
namespace memory {
// Both allocation functions below read this one value. The guard sets it and clears it again, so
// an ordinary run passes straight through to the C library.
std::size_t failing_from = 0;  // 0: none fail
void* allocate(std::size_t size) { return failing_from && size >= failing_from ? nullptr : std::malloc(size); }
// A refused request returns null and leaves the old block untouched, as realloc does, so the
// library can still free it.
void* reallocate(void* p, std::size_t size) {
    return failing_from && size >= failing_from ? nullptr : std::realloc(p, size);
}
// It goes through allocate so that copying a long string can fail too. The extra byte is for the
// terminator, and the text must not be null.
char* duplicate(const char* text) {
    void* copy = allocate(std::strlen(text) + 1);
    return copy ? std::strcpy(static_cast<char*>(copy), text) : nullptr;
}
// Failure lasts for the life of the object. The destructor sets the limit back to zero and not to
// an earlier value, so two guards must not be nested.
struct FailingLargeAllocations {
    explicit FailingLargeAllocations(std::size_t bytes) {
        // Installed once: what the library allocated before is freed as it always was.
        static const bool installed = xmlMemSetup(std::free, allocate, reallocate, duplicate) == 0;
        EXPECT_TRUE(installed);
        failing_from = bytes;
    }
    ~FailingLargeAllocations() { failing_from = 0; }
};
}  // namespace memory

// A document or a copy too large for the memory there is is no fault of the document: the
// program tells it as a design too large for the computer, by way of std::bad_alloc.
TEST(Document, MemoryRunningOutIsBadAllocNotAnError) {
    // The path holds 1 MiB of spaces, four times the limit of 256 KiB used below. Small requests
    // still succeed, so the failure comes at the long value and not at the first allocation.
    const std::string long_path =
        "<svg xmlns='http://www.w3.org/2000/svg'><path id='p' d='M 0 0" + std::string(1 << 20, ' ') + "L 1 1'/></svg>";
    {
        const memory::FailingLargeAllocations large(256 * 1024);
        EXPECT_THROW(Document::parse(long_path), std::bad_alloc);
    }
    // The guard's block has ended, so the same text now parses. The failed attempt must have left
    // nothing behind that hinders the next one.
    const auto doc = Document::parse(long_path);
    const Node path = doc->get_element_by_id("p");
    {
        const memory::FailingLargeAllocations large(256 * 1024);
        EXPECT_THROW(path.copy(true), std::bad_alloc);
        // A shallow copy leaves out the children but still has to duplicate the long attribute, so
        // it meets the same limit.
        EXPECT_THROW(path.copy(false), std::bad_alloc);
    }
    // After two failed copies the source is unchanged and can be copied as soon as memory allows.
    EXPECT_EQ(path.copy(true).get("d"), path.get("d"));
}
