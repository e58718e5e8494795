#pragma once

// The SVG document tree that every command reads and edits.
//
// `Document` owns one libxml2 tree. `Node` is a light handle to one element of it: a
// single pointer, cheap to copy, compare and hash. A handle stays valid for the whole
// life of its document, also after the element was removed from the tree (removed and
// newly created elements are kept by the document until it is destroyed), and follows
// the element when it is moved into another document.
//
// Names of tags and attributes are written "prefix:local" with the prefixes svg, xlink,
// inkscape, sodipodi, korvanell, rdf, cc, dc and xml (host/namespaces.h), as
// "{uri}local", or as a bare local name (attributes without namespace: "d", "style").
// Tags of SVG elements are "svg:path", "svg:g", ... whatever prefix the file used.
//
// Ids are indexed: `get_element_by_id` is a map lookup. The index covers the elements that
// are in the tree and is kept up to date by every edit made through this interface.
// An element placed into the tree whose id is already held by another element of the
// document gets a new id of its own (on the element and on each of its descendants).
//
// Elements are owned by their document; a handle must not outlive it. Elements move
// between documents with append/insert/add_previous/add_next (ids are checked for clashes
// against the receiving document).
//
// Example:
//     auto doc = host::Document::parse(text);
//     host::Node layer = doc->current_layer();
//     host::Node path = layer.append(doc->create_element("svg:path"));
//     path.set("d", "M 0,0 L 10,0");
//     path.set("korvanell:fill_method", "tatami_fill");
//     std::string out = doc->to_string();

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/transform.h"

struct _xmlNode;
struct _xmlDoc;
struct _xmlNs;

namespace host {

class Document;

// Lets maps keyed by std::string be searched with a std::string_view. Not declared noexcept,
// so that the standard library keeps each key's hash beside it: a lookup then compares hashes
// rather than hashing every key of the bucket it walks, which was most of what the id index
// cost a design of a hundred thousand runs.
struct TransparentStringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

class Node {
public:
    // A null handle; every operation but `operator bool`, `is_null` and comparison is an error.
    Node() = default;
    explicit Node(_xmlNode* node) : node_(node) {}

    explicit operator bool() const { return node_ != nullptr; }
    bool is_null() const { return node_ == nullptr; }
    bool operator==(const Node&) const = default;
    _xmlNode* xml() const { return node_; }
    Document& document() const;

    // --- name ---
    // "svg:path"; "{uri}local" for a namespace without known prefix; "local" without namespace.
    std::string tag() const;
    std::string local_name() const;
    std::string namespace_uri() const;
    // Compares namespace and local name: has_tag("svg:g") is true for <g> in the SVG namespace.
    bool has_tag(std::string_view name) const;

    // --- attributes ---
    std::optional<std::string> get(std::string_view name) const;
    std::string get(std::string_view name, std::string_view fallback) const;
    bool has(std::string_view name) const;
    // Throws ValueError for a name that is no XML name and for a value that XML cannot hold
    // (control characters, invalid UTF-8).
    void set(std::string_view name, std::string_view value);
    // Returns whether the attribute was there.
    bool remove_attribute(std::string_view name);
    // All attributes in document order as (qualified name, value).
    std::vector<std::pair<std::string, std::string>> attributes() const;

    // Shorthands for id, inkscape:label and inkscape:groupmode.
    std::optional<std::string> id() const { return get("id"); }
    void set_id(std::string_view id) { set("id", id); }
    // The element's id; a new one made from `prefix` (default: the local name) when it has none.
    std::string ensure_id(std::string_view prefix = {});
    std::optional<std::string> label() const { return get("inkscape:label"); }
    void set_label(std::string_view label) { set("inkscape:label", label); }
    std::optional<std::string> groupmode() const { return get("inkscape:groupmode"); }
    // A group whose inkscape:groupmode is "layer".
    bool is_layer() const;

    // --- text content ---
    // The character data before the first child element (empty when none).
    std::string text() const;
    void set_text(std::string_view text);
    // The character data right after this element, up to its next sibling element.
    std::string tail() const;
    void set_tail(std::string_view text);

    // --- transforms ---
    // The `transform` attribute read (identity when missing or empty). Throws ValueError.
    // Read once: the document keeps what it read until the attribute is set or removed.
    Transform transform() const;
    // Writes the attribute; the identity removes it.
    void set_transform(const Transform& t);
    // This element's own transform and those of all its ancestors: maps the element's own
    // coordinates to the root's user units (without the viewBox mapping).
    Transform composed_transform() const;

    // --- navigation (elements only; comments, text and processing instructions are skipped) ---
    Node parent() const;
    Node root() const;  // the topmost ancestor (this element when it has no parent)
    std::vector<Node> children() const;
    Node first_child() const;
    Node last_child() const;
    Node next_sibling() const;
    Node previous_sibling() const;
    // Position among the parent's child elements.
    size_t index() const;
    // All elements below this one in document order (pre-order), without this one.
    std::vector<Node> descendants() const;
    // This element followed by descendants().
    std::vector<Node> self_and_descendants() const;
    // Calls fn for this element and every element below it in document order without
    // building a list. Return false from fn to skip the children of that element. fn must
    // not move or remove elements; collect them and edit afterwards.
    void walk(const std::function<bool(Node)>& fn) const;
    // Parent, grandparent, ... up to the root.
    std::vector<Node> ancestors() const;
    bool is_ancestor_of(Node other) const;
    // Whether the element is part of its document's tree (reachable from the root).
    bool is_attached() const;

    // --- editing ---
    // Each of these first takes `node` out of wherever it is (moving it, possibly from
    // another document) and returns it. Placing an element inside itself throws ValueError.
    Node append(Node node);
    Node insert(size_t index, Node node);  // index among child elements; past the end appends
    Node add_previous(Node node);          // as the sibling right before this element
    Node add_next(Node node);              // as the sibling right after this element
    // Creates an element and appends it: parent.add_child("svg:path").
    Node add_child(std::string_view tag);
    // Takes the element (with its subtree) out of the tree; the handle stays usable.
    void remove();
    // Fixes the children (those before the child `before`, when given) as the document writes
    // them: they are replaced by their markup, which the document writes in their place, and
    // are gone from the tree (not found, walked or indexed; handles to them must not be used;
    // generate_unique_id never hands out their ids). They then take only the room of their
    // text, several times less than their elements: for a document of hundreds of thousands
    // of elements that is built only to be written. The markup is written beside the caller.
    void commit_children(Node before);
    void commit_children() { commit_children(Node()); }
    // A copy that is not in the tree, of the same document: with all descendants, or with
    // the attributes only. Ids are copied as they are; see the id rule above.
    Node copy(bool deep = true) const;
    // Takes every comment out of this element's subtree.
    void remove_comments();
    // Puts `node` in this element's place and takes this element out. The new element
    // takes over the id and the inkscape:label when it has none of its own.
    Node replace_with(Node node);
    // A deep copy placed right after this element; the copy and its descendants get new ids.
    Node duplicate();

    // Markup of this element and its subtree (UTF-8, no XML declaration).
    std::string to_string() const;

private:
    static Node place(_xmlNode* anchor, Node node, int where);
    static void detach_for_move(Document& doc, _xmlNode* n);
    static void after_link(Document& doc, _xmlNode* n);

    _xmlNode* node_ = nullptr;
};

class Document {
public:
    // Parsing never reads from the network, never loads a DTD and never expands entities:
    // references stay in the tree and are expanded where a value is read. Malformed XML
    // throws XMLSyntaxError, a missing or unreadable file OSError, references that would
    // expand to more than 16 MB of text DocumentLimitError.
    static std::unique_ptr<Document> parse(std::string_view xml_text);
    static std::unique_ptr<Document> load_file(const std::string& path);
    // The bytes of the file at `path` (standard input when empty), as load_file reads them.
    static std::string read_source(const std::string& path);
    // An empty document: <svg> with the standard namespace declarations.
    static std::unique_ptr<Document> create();

    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    _xmlDoc* xml() const { return doc_; }
    Node root() const;

    // A number no other Document of this process carries, and a count that grows with every
    // change made through Node (attributes, text, elements placed or removed). Together they
    // tell a cache whether what it remembers of the tree may still hold; node addresses alone
    // cannot, since a later document can reuse them.
    std::uint64_t serial() const { return serial_; }
    std::uint64_t change_count() const { return changes_; }
    // A count that grows with every change of the root element's attributes, for caches of
    // what only they decide (the page size, the viewBox), which a document being built would
    // otherwise read again for every element added.
    std::uint64_t root_attribute_changes() const { return root_changes_; }

    // The whole document as UTF-8 with an XML declaration. Every known namespace the
    // document uses is declared once, on the root.
    std::string to_string();
    // The same text, handed to `sink` piece by piece as it is serialised, so that a large
    // document is never held as text whole. An exception from `sink` ends the writing and
    // is rethrown.
    void write_to(const std::function<void(std::string_view)>& sink);

    // A new element of this document, not yet in the tree.
    Node create_element(std::string_view tag);

    // --- ids ---
    // The first element in document order with this id; a null Node when none.
    Node get_element_by_id(std::string_view id) const;
    // A new id: the prefix followed by digits, used by no element of the document and not
    // in `blocklist`. The id is not reserved until an element carries it.
    std::string generate_unique_id(std::string_view prefix = "path",
                                   const std::unordered_set<std::string>* blocklist = nullptr);

    // --- XPath ---
    // Elements selected by `expr` (the known prefixes are bound), relative to `context`
    // (the root when null), in document order. Throws ValueError for a bad expression.
    std::vector<Node> xpath(std::string_view expr, Node context = {}) const;

    // --- selection ---
    // Sets the selection from ids in the order given; ids naming no element are left out,
    // repeated ids count once.
    void set_selection(const std::vector<std::string>& ids);
    void set_selection(std::vector<Node> nodes);
    // In the order the ids were given.
    const std::vector<Node>& selection() const { return selection_; }
    // The same elements in document (rendering) order.
    std::vector<Node> selection_in_document_order() const;
    // Each selected element followed by its descendants, in selection order, each once.
    std::vector<Node> selection_with_descendants() const;

    // Sorts elements of this document into document order (one walk of the tree); elements
    // not in the tree go last, in their given order.
    std::vector<Node> in_document_order(std::vector<Node> nodes) const;

    // --- root helpers ---
    // sodipodi:namedview child of the root; created first when `create` and missing.
    Node namedview(bool create = true);
    // svg:metadata and svg:defs children of the root, created when missing.
    Node metadata();
    Node defs();
    // The element that the named view's inkscape:current-layer names; the root otherwise.
    Node current_layer() const;
    // sodipodi:guide children of the named view in document order.
    std::vector<Node> guides() const;
    // sodipodi:docname of the root.
    std::optional<std::string> name() const;

    // --- size and units ---
    // viewBox numbers (x, y, width, height); nullopt when missing or not four numbers.
    std::optional<std::array<double, 4>> view_box() const;
    // width and height attributes in px; taken from the viewBox when missing or in percent.
    double viewport_width() const;
    double viewport_height() const;
    // Page size in user units: the viewBox size, or the viewport size without a viewBox.
    double page_width() const;
    double page_height() const;
    // px per user unit: viewport width / viewBox width (1 when either is missing or zero).
    double scale() const;
    // The unit whose size in px equals scale() (px, mm, cm, in, pt, pc), "px" otherwise.
    std::string unit() const;
    // The named view's inkscape:document-units, else unit().
    std::string document_unit() const;
    // A length text ("10mm", "2.5in", "3") in user units. Throws ValueError.
    double unittouu(std::string_view length) const;
    double unittouu(double value, std::string_view unit) const;
    // User units to a value in `unit`.
    double uutounit(double value, std::string_view unit) const;
    // User units per one `unit` (px, mm, cm, in, pt, pc). Throws ValueError.
    double user_units_per(std::string_view unit) const;
    // A length in viewport px (as on screen at 100 %) in user units.
    double viewport_to_uu(double px) const { return px / scale(); }

private:
    friend class Node;
    explicit Document(_xmlDoc* doc);

    void normalize_namespaces();
    void index_subtree(_xmlNode* node, bool rename_clashes);
    // `retire`: the ids stay taken (the elements are committed).
    void unindex_subtree(_xmlNode* node, bool retire = false);
    void index_id(const std::string& id, _xmlNode* node);
    void unindex_id(std::string_view id, _xmlNode* node);
    void attach(_xmlNode* node);  // after linking a node into the tree
    void detach(_xmlNode* node);  // before unlinking a node from the tree
    void keep_detached(_xmlNode* node) { detached_.insert(node); }
    void reconcile_namespaces(_xmlNode* top);
    _xmlNs* ns_for(std::string_view uri, bool need_prefix);

    _xmlDoc* doc_ = nullptr;
    std::uint64_t serial_ = 0;
    std::uint64_t changes_ = 0;
    std::uint64_t root_changes_ = 0;
    // id -> elements carrying it (several only when the file has duplicates).
    std::unordered_map<std::string, std::vector<_xmlNode*>, TransparentStringHash, std::equal_to<>> ids_;
    std::unordered_map<std::string, unsigned long, TransparentStringHash, std::equal_to<>> id_counters_;
    // The ids of committed elements, by the part before their trailing digits: the numbers
    // they end in (as bits, for the numbers that generated ids run through) and the highest;
    // ids ending in no number, or in one too large for the bits, by their hash. An id found
    // there is taken; the rare one only sharing a bit or a hash is passed over too, which costs
    // nothing but a number.
    struct RetiredStem {
        unsigned long long highest = 0;
        std::vector<bool> numbers;  // at most 16 per id retired and a few thousand
        std::size_t count = 0;
        bool others = false;  // some went to the hashes
    };
    std::unordered_set<std::uint64_t> retired_ids_;
    std::unordered_map<std::string, RetiredStem, TransparentStringHash, std::equal_to<>> retired_stems_;
    void retire_id(std::string_view id);
    bool taken(std::string_view id) const;
    // Elements that are out of the tree with no parent: freed with the document.
    std::unordered_set<_xmlNode*> detached_;
    // Every element below a group asks for the group's transform, and a crafted one runs to
    // megabytes: each element's `transform` is read once, its matrix or why it cannot be read.
    // An entry goes when the element's transform is set or removed, and when the element
    // moves to another document (whose destruction could free it and hand its address on).
    struct ReadTransform {
        Transform matrix;
        std::string error;  // empty when read
    };
    void forget_transforms(_xmlNode* top, bool subtree);
    mutable std::mutex transforms_mutex_;
    mutable std::unordered_map<const _xmlNode*, ReadTransform> transforms_;
    std::vector<Node> selection_;
    // Children that commit_children took out of the tree, written as markup beside this thread
    // into the text that stands in their place, and freed here once written.
    struct Committing;
    std::unique_ptr<Committing> committing_;
    // Waits for the markup being written, puts it in place and frees what it was written from.
    void finish_committing();
};

// Size of one unit in px (96 px per inch): px, in, cm, mm, pt, pc. nullopt otherwise.
std::optional<double> unit_in_px(std::string_view unit);

}  // namespace host

template <>
struct std::hash<host::Node> {
    size_t operator()(const host::Node& n) const noexcept { return std::hash<const void*>()(n.xml()); }
};
