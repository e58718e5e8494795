#include "host/document.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <exception>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <mutex>
#include <new>
#include <random>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/errors.h"
#include "host/namespaces.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace host {

namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

std::string_view view(const xmlChar* s) { return s ? std::string_view(C(s)) : std::string_view(); }

void init_libxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

bool is_element(const xmlNode* n) { return n && n->type == XML_ELEMENT_NODE; }

xmlNode* next_element(xmlNode* n) {
    while (n && n->type != XML_ELEMENT_NODE) n = n->next;
    return n;
}
xmlNode* prev_element(xmlNode* n) {
    while (n && n->type != XML_ELEMENT_NODE) n = n->prev;
    return n;
}

// Pre-order successor of `n` among elements, staying inside the subtree of `top`.
// With `descend` false the children of `n` are skipped.
xmlNode* next_in_subtree(xmlNode* n, const xmlNode* top, bool descend = true) {
    if (descend) {
        if (xmlNode* child = next_element(n->children)) return child;
    }
    while (n && n != top) {
        if (xmlNode* sib = next_element(n->next)) return sib;
        n = n->parent;
    }
    return nullptr;
}

// An element's namespace name, empty without one.
std::string_view href_of(const xmlNs* ns) { return ns ? view(ns->href) : std::string_view(); }

xmlAttr* find_attr(const xmlNode* node, const QualifiedName& q) {
    // Asked for every parameter of every element, mostly about attributes the node lacks:
    // compare the name without measuring it first, and the namespace only on a match.
    for (xmlAttr* a = node->properties; a; a = a->next) {
        const char* name = reinterpret_cast<const char*>(a->name);
        std::size_t i = 0;
        while (i < q.local.size() && name[i] != '\0' && name[i] == q.local[i]) ++i;
        if (i != q.local.size() || name[i] != '\0') continue;
        if (href_of(a->ns) == q.uri) return a;
    }
    return nullptr;
}

// Entity references are kept as they were written and expanded where a value is read. A
// crafted document nests and repeats them so that a few kilobytes expand to gigabytes: what
// all the references of a document expand to is bounded when it is parsed (and entities nest
// no deeper than the parser's own bound without its huge-document switch).
constexpr std::size_t kMaxEntityText = std::size_t{16} << 20;
constexpr int kMaxEntityNesting = 40;

// The entity a reference names, or null (an unknown name expands to nothing).
const xmlEntity* referenced_entity(const xmlNode* reference) {
    const xmlEntity* entity = xmlGetDocEntity(reference->doc, reference->name);
    // While the parser builds an entity's content, it marks the list with this value.
    if (entity && entity->children == reinterpret_cast<xmlNode*>(-1)) return nullptr;
    return entity;
}

// Appends the text of a node list, entity references expanded, in one pass: the library's own
// join copies the text so far at every reference, which is quadratic in their number.
void append_expanded(const xmlNode* list, std::string& out, int depth = 0) {
    for (const xmlNode* c = list; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            out += view(c->content);
        } else if (c->type == XML_ENTITY_REF_NODE && depth < kMaxEntityNesting) {
            if (const xmlEntity* entity = referenced_entity(c)) append_expanded(entity->children, out, depth + 1);
        }
    }
}

std::string attr_value(const xmlAttr* a) {
    const xmlNode* c = a->children;
    if (!c) return {};
    if (c->type == XML_TEXT_NODE && !c->next) return std::string(view(c->content));
    std::string out;
    append_expanded(c, out);
    return out;
}

// What the entity references of a document expand to, each entity's length worked out once.
class EntityExpansion {
public:
    // Adds what the references in `list` (and in the content of its elements) expand to;
    // false once the total passes the bound, an entity refers to itself or entities nest
    // too deeply.
    bool add_references(const xmlNode* list) {
        for (const xmlNode* c = list; c; c = c->next) {
            if (c->type == XML_ENTITY_REF_NODE) {
                total_ += length_of_reference(c, 0);
                if (total_ > kMaxEntityText) return false;
            }
        }
        return true;
    }

    // Every attribute and every piece of content of the tree below `top`.
    bool add_tree(const xmlNode* top) {
        std::vector<const xmlNode*> stack{top};
        while (!stack.empty()) {
            const xmlNode* n = stack.back();
            stack.pop_back();
            if (n->type == XML_ELEMENT_NODE)
                for (const xmlAttr* a = n->properties; a; a = a->next)
                    if (!add_references(a->children)) return false;
            if (!add_references(n->children)) return false;
            for (const xmlNode* c = n->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE) stack.push_back(c);
        }
        return true;
    }

    // Namespace names written with entity references (xmlns="&ns_svg;", as some drawing
    // programs write them) are kept by the parser as written, so their elements would belong
    // to a namespace of that name. Each is expanded in place, within the same bound as the
    // references elsewhere. Such a name that refers to an entity outside the document is left
    // as it is. False once the total passes the bound.
    bool expand_namespace_names(xmlNode* top) {
        std::vector<xmlNode*> stack{top};
        while (!stack.empty()) {
            xmlNode* n = stack.back();
            stack.pop_back();
            if (n->type == XML_ELEMENT_NODE) {
                for (xmlNs* ns = n->nsDef; ns; ns = ns->next) {
                    if (!ns->href || !std::strchr(reinterpret_cast<const char*>(ns->href), '&')) continue;
                    std::string name;
                    const Expanded result = expand_text(n->doc, view(ns->href), name, 0);
                    if (result == Expanded::over) return false;
                    if (result == Expanded::unknown) continue;
                    xmlFree(const_cast<xmlChar*>(ns->href));
                    ns->href = xmlStrdup(reinterpret_cast<const xmlChar*>(name.c_str()));
                }
            }
            for (xmlNode* c = n->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE) stack.push_back(c);
        }
        return true;
    }

private:
    static constexpr std::size_t kOver = kMaxEntityText + 1;

    enum class Expanded { done, unknown, over };

    // Appends `text` with its character and entity references expanded, as the parser would
    // have expanded them with entity substitution. `unknown` for a reference to an entity that
    // is not the document's own (an external one is never fetched) or nests too deeply.
    Expanded expand_text(const xmlDoc* doc, std::string_view text, std::string& out, int depth) {
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t amp = text.find('&', i);
            const std::size_t plain_end = amp == std::string_view::npos ? text.size() : amp;
            total_ += plain_end - i;
            if (total_ > kMaxEntityText) return Expanded::over;
            out.append(text.substr(i, plain_end - i));
            if (amp == std::string_view::npos) break;
            const std::size_t semicolon = text.find(';', amp);
            if (semicolon == std::string_view::npos) return Expanded::unknown;
            const std::string name(text.substr(amp + 1, semicolon - amp - 1));
            i = semicolon + 1;
            if (name.starts_with('#')) {
                const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
                const std::string digits = name.substr(hex ? 2 : 1);
                char* end = nullptr;
                const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
                if (digits.empty() || *end || code == 0 || code > 0x10FFFF) return Expanded::unknown;
                toolkit::append_utf8(out, static_cast<char32_t>(code));
                ++total_;
                continue;
            }
            const xmlEntity* entity =
                xmlGetDocEntity(const_cast<xmlDoc*>(doc), reinterpret_cast<const xmlChar*>(name.c_str()));
            if (!entity || !entity->content || depth >= kMaxEntityNesting) return Expanded::unknown;
            if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
                out += view(entity->content);  // the character itself, not a reference again
                ++total_;
            } else if (entity->etype == XML_INTERNAL_GENERAL_ENTITY) {
                const Expanded inner = expand_text(doc, view(entity->content), out, depth + 1);
                if (inner != Expanded::done) return inner;
            } else {
                return Expanded::unknown;
            }
        }
        return Expanded::done;
    }

    // The text length of a list, saturated just past the bound.
    std::size_t length_of_list(const xmlNode* list, int depth) {
        std::size_t length = 0;
        for (const xmlNode* c = list; c && length <= kMaxEntityText; c = c->next) {
            if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
                length += view(c->content).size();
            } else if (c->type == XML_ENTITY_REF_NODE) {
                length += length_of_reference(c, depth);
            } else if (c->type == XML_ELEMENT_NODE) {
                length += length_of_list(c->children, depth);
            }
        }
        return std::min(length, kOver);
    }

    std::size_t length_of_reference(const xmlNode* reference, int depth) {
        const xmlEntity* entity = referenced_entity(reference);
        if (!entity) return 0;
        if (depth >= kMaxEntityNesting) return kOver;
        const auto [it, added] = lengths_.emplace(entity, kOver);  // an entity met again inside itself is over
        if (!added) return it->second;
        const std::size_t length = length_of_list(entity->children, depth + 1);
        lengths_[entity] = length;
        return length;
    }

    std::unordered_map<const xmlEntity*, std::size_t> lengths_;
    std::size_t total_ = 0;
};

// Throws DocumentLimitError when the document's entity references expand beyond the bound;
// expands those in namespace names.
void check_entity_expansion(xmlDoc* doc) {
    if (!doc->intSubset || !doc->intSubset->entities) return;
    EntityExpansion expansion;
    if (!expansion.add_tree(reinterpret_cast<xmlNode*>(doc)) ||
        !expansion.expand_namespace_names(reinterpret_cast<xmlNode*>(doc)))
        throw DocumentLimitError("The entities of this document expand to more than " +
                                 std::to_string(kMaxEntityText >> 20) +
                                 " MB of text, more than an SVG file can sensibly hold, so it is not read.");
}

std::string qualified(const xmlNs* ns, std::string_view local) {
    if (!ns) return std::string(local);
    if (auto prefix = namespace_prefix(href_of(ns))) return std::string(*prefix) + ":" + std::string(local);
    return "{" + std::string(href_of(ns)) + "}" + std::string(local);
}

std::optional<std::string> id_of(const xmlNode* n) {
    for (xmlAttr* a = n->properties; a; a = a->next) {
        if (!a->ns && view(a->name) == "id") return attr_value(a);
    }
    return std::nullopt;
}

// The part of an id before its trailing digits, the start of a replacement id.
std::string id_stem(const std::string& id) {
    size_t end = id.size();
    while (end > 0 && id[end - 1] >= '0' && id[end - 1] <= '9') --end;
    std::string stem = id.substr(0, end);
    if (stem.empty()) stem = "id";
    return stem;
}

// Position of a in document order before b (both elements of the same tree).
bool precedes(xmlNode* a, xmlNode* b) {
    if (a == b) return false;
    std::vector<xmlNode*> pa, pb;
    for (xmlNode* n = a; n; n = n->parent) pa.push_back(n);
    for (xmlNode* n = b; n; n = n->parent) pb.push_back(n);
    auto ia = pa.rbegin(), ib = pb.rbegin();
    while (ia != pa.rend() && ib != pb.rend() && *ia == *ib) {
        ++ia;
        ++ib;
    }
    if (ia == pa.rend()) return true;   // a is an ancestor of b
    if (ib == pb.rend()) return false;  // b is an ancestor of a
    for (xmlNode* n = (*ia)->next; n; n = n->next) {
        if (n == *ib) return true;
    }
    return false;
}

[[noreturn]] void null_node() { throw ValueError("operation on a null node"); }

// ASCII names made of letters, digits, '-', '_' and '.' that do not begin with a digit, '-' or
// '.': every attribute name the program itself writes, told without a copy.
bool plain_ncname(std::string_view name) {
    if (name.empty()) return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(name.front())) return false;
    for (const char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
    return true;
}

void check_name(std::string_view local, std::string_view written) {
    if (plain_ncname(local)) return;
    const std::string s(local);
    if (xmlValidateNCName(X(s.c_str()), 0) != 0)
        throw ValueError("not a valid XML name: \"" + std::string(written) + "\"");
}

// Text that XML 1.0 can hold: valid UTF-8 without control characters other than tab, line
// feed and carriage return. Anything else would make the written document unreadable.
void check_text(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        // Eight plain characters at a time (no byte above 0x7F, none below 0x20): nearly all
        // text is, and every drawn path's data is long.
        if (i + 8 <= text.size()) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            constexpr std::uint64_t kHigh = 0x8080808080808080ull, kSpaces = 0x2020202020202020ull;
            if (((word | (word - kSpaces)) & kHigh) == 0) {
                i += 8;
                continue;
            }
        }
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch < 0x80) {
            if (ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') {
                throw ValueError("text holds a control character that XML cannot store");
            }
            ++i;
            continue;
        }
        size_t len = (ch & 0xE0) == 0xC0 ? 2 : (ch & 0xF0) == 0xE0 ? 3 : (ch & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > text.size()) throw ValueError("text is not valid UTF-8");
        unsigned code = ch & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80) throw ValueError("text is not valid UTF-8");
            code = (code << 6) | (cont & 0x3F);
        }
        static constexpr unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kMin[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
            code == 0xFFFF) {
            throw ValueError("text is not valid UTF-8");
        }
        i += len;
    }
}

Document* owner(const xmlNode* n) { return static_cast<Document*>(n->doc->_private); }

struct LengthText {
    double value;
    std::string unit;
};

// "12.5mm" -> (12.5, "mm"); blanks around the number and unit are allowed.
std::optional<LengthText> read_length(std::string_view text) {
    const std::string_view s = toolkit::trim(text);
    const auto number = toolkit::scan_number(s, {.out_of_range = true});
    if (!number || !std::isfinite(number->value)) return std::nullopt;
    return LengthText{number->value, std::string(toolkit::trim(s.substr(number->length)))};
}

}  // namespace

std::optional<double> unit_in_px(std::string_view unit) {
    if (unit.empty() || unit == "px") return 1.0;
    if (unit == "in") return 96.0;
    if (unit == "mm") return 96.0 / 25.4;
    if (unit == "cm") return 96.0 / 2.54;
    if (unit == "pt") return 96.0 / 72.0;
    if (unit == "pc") return 16.0;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Node

Document& Node::document() const {
    if (!node_) null_node();
    return *owner(node_);
}

std::string Node::tag() const {
    if (!node_) null_node();
    return qualified(node_->ns, view(node_->name));
}

std::string Node::local_name() const {
    if (!node_) null_node();
    return std::string(view(node_->name));
}

std::string Node::namespace_uri() const {
    if (!node_) null_node();
    return std::string(href_of(node_->ns));
}

bool Node::has_tag(std::string_view name) const {
    if (!node_) null_node();
    const QualifiedName q = split_qualified_name(name);
    return view(node_->name) == q.local && href_of(node_->ns) == q.uri;
}

std::optional<std::string> Node::get(std::string_view name) const {
    if (!node_) null_node();
    if (const xmlAttr* a = find_attr(node_, split_qualified_name(name))) return attr_value(a);
    return std::nullopt;
}

std::string Node::get(std::string_view name, std::string_view fallback) const {
    auto v = get(name);
    return v ? std::move(*v) : std::string(fallback);
}

bool Node::has(std::string_view name) const {
    if (!node_) null_node();
    return find_attr(node_, split_qualified_name(name)) != nullptr;
}

void Node::set(std::string_view name, std::string_view value) {
    if (!node_) null_node();
    const QualifiedName q = split_qualified_name(name);
    check_name(q.local, name);
    check_text(value);
    Document& doc = document();
    if (node_->parent && node_->parent->type == XML_DOCUMENT_NODE) ++doc.root_changes_;
    const std::string local(q.local);
    if (q.local == "transform") doc.forget_transforms(node_, false);
    const bool is_id = q.uri.empty() && q.local == "id";
    const bool attached = is_id && is_attached();
    if (attached) {
        if (auto old = id_of(node_)) doc.unindex_id(*old, node_);
    }
    xmlNs* ns = q.uri.empty() ? nullptr : doc.ns_for(q.uri, true);
    if (value.size() > static_cast<std::size_t>(INT_MAX))
        throw ValueError("attribute value too long: " + std::string(name));
    if (!is_id && q.local != "id") {
        // The value is copied once, straight into its text node, rather than first into a
        // terminated copy of its own (a long one is a drawn path's data, megabytes).
        xmlAttr* a = xmlSetNsProp(node_, ns, X(local.c_str()), nullptr);
        if (!a) throw ValueError("cannot set attribute " + std::string(name));
        xmlNode* text =
            xmlNewDocTextLen(node_->doc, value.empty() ? X("") : X(value.data()), static_cast<int>(value.size()));
        if (!text) throw std::bad_alloc();
        text->parent = reinterpret_cast<xmlNode*>(a);
        a->children = a->last = text;
        ++doc.changes_;
        return;
    }
    const std::string text(value);
    if (!xmlSetNsProp(node_, ns, X(local.c_str()), X(text.c_str())))
        throw ValueError("cannot set attribute " + std::string(name));
    ++doc.changes_;
    if (attached) doc.index_id(text, node_);
}

bool Node::remove_attribute(std::string_view name) {
    if (!node_) null_node();
    const QualifiedName q = split_qualified_name(name);
    xmlAttr* a = find_attr(node_, q);
    if (!a) return false;
    if (q.uri.empty() && q.local == "id" && is_attached()) document().unindex_id(attr_value(a), node_);
    if (q.local == "transform") document().forget_transforms(node_, false);
    if (node_->parent && node_->parent->type == XML_DOCUMENT_NODE) ++document().root_changes_;
    xmlRemoveProp(a);
    ++document().changes_;
    return true;
}

std::vector<std::pair<std::string, std::string>> Node::attributes() const {
    if (!node_) null_node();
    std::vector<std::pair<std::string, std::string>> out;
    for (xmlAttr* a = node_->properties; a; a = a->next)
        out.emplace_back(qualified(a->ns, view(a->name)), attr_value(a));
    return out;
}

std::string Node::ensure_id(std::string_view prefix) {
    if (auto existing = id()) return *existing;
    const std::string id = document().generate_unique_id(prefix.empty() ? std::string_view(local_name()) : prefix);
    set_id(id);
    return id;
}

bool Node::is_layer() const { return has_tag("svg:g") && groupmode() == "layer"; }

namespace {

bool is_text(const xmlNode* c) { return c && (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE); }

// The text of the run of text nodes that starts at `first`.
std::string text_run(const xmlNode* first) {
    std::string out;
    for (const xmlNode* c = first; is_text(c); c = c->next) out += view(c->content);
    return out;
}

void free_text_run(xmlNode* first) {
    while (is_text(first)) {
        xmlNode* next = first->next;
        xmlUnlinkNode(first);
        xmlFreeNode(first);
        first = next;
    }
}

}  // namespace

std::string Node::text() const {
    if (!node_) null_node();
    return text_run(node_->children);
}

void Node::set_text(std::string_view text) {
    if (!node_) null_node();
    check_text(text);
    ++document().changes_;
    free_text_run(node_->children);
    if (text.empty()) return;
    const std::string s(text);
    xmlNode* t = xmlNewDocTextLen(node_->doc, X(s.c_str()), static_cast<int>(s.size()));
    if (node_->children)
        xmlAddPrevSibling(node_->children, t);
    else
        xmlAddChild(node_, t);
}

std::string Node::tail() const {
    if (!node_) null_node();
    return text_run(node_->next);
}

void Node::set_tail(std::string_view text) {
    if (!node_) null_node();
    if (!text.empty() && !node_->parent) throw ValueError("an element without parent has no tail text");
    check_text(text);
    ++document().changes_;
    free_text_run(node_->next);
    if (text.empty()) return;
    const std::string s(text);
    xmlNode* t = xmlNewDocTextLen(node_->doc, X(s.c_str()), static_cast<int>(s.size()));
    xmlAddNextSibling(node_, t);
}

Transform Node::transform() const {
    if (!node_) null_node();
    const xmlAttr* a = find_attr(node_, QualifiedName{{}, "transform"});
    if (!a) return Transform();
    Document& doc = document();
    {
        std::lock_guard lock(doc.transforms_mutex_);
        if (const auto it = doc.transforms_.find(node_); it != doc.transforms_.end()) {
            if (!it->second.error.empty()) throw ValueError(it->second.error);
            return it->second.matrix;
        }
    }
    Document::ReadTransform read;
    try {
        read.matrix = parse_transform(attr_value(a));
    } catch (const ValueError& e) {
        read.error = e.what();
    }
    {
        std::lock_guard lock(doc.transforms_mutex_);
        doc.transforms_.insert_or_assign(node_, read);
    }
    if (!read.error.empty()) throw ValueError(read.error);
    return read.matrix;
}

void Node::set_transform(const Transform& t) {
    if (t.is_identity())
        remove_attribute("transform");
    else
        set("transform", transform_text(t));
}

Transform Node::composed_transform() const {
    Transform result = transform();
    for (Node p = parent(); p; p = p.parent()) {
        if (p.has("transform")) result = p.transform() * result;
    }
    return result;
}

Node Node::parent() const {
    if (!node_) null_node();
    return is_element(node_->parent) ? Node(node_->parent) : Node();
}

Node Node::root() const {
    if (!node_) null_node();
    xmlNode* n = node_;
    while (is_element(n->parent)) n = n->parent;
    return Node(n);
}

std::vector<Node> Node::children() const {
    if (!node_) null_node();
    std::vector<Node> out;
    for (xmlNode* c = next_element(node_->children); c; c = next_element(c->next)) out.emplace_back(c);
    return out;
}

Node Node::first_child() const {
    if (!node_) null_node();
    return Node(next_element(node_->children));
}

Node Node::last_child() const {
    if (!node_) null_node();
    return Node(prev_element(node_->last));
}

Node Node::next_sibling() const {
    if (!node_) null_node();
    return Node(next_element(node_->next));
}

Node Node::previous_sibling() const {
    if (!node_) null_node();
    return Node(prev_element(node_->prev));
}

size_t Node::index() const {
    if (!node_) null_node();
    size_t i = 0;
    for (xmlNode* p = prev_element(node_->prev); p; p = prev_element(p->prev)) ++i;
    return i;
}

std::vector<Node> Node::descendants() const {
    if (!node_) null_node();
    std::vector<Node> out;
    for (xmlNode* n = next_in_subtree(node_, node_); n; n = next_in_subtree(n, node_)) out.emplace_back(n);
    return out;
}

std::vector<Node> Node::self_and_descendants() const {
    if (!node_) null_node();
    std::vector<Node> out{*this};
    for (xmlNode* n = next_in_subtree(node_, node_); n; n = next_in_subtree(n, node_)) out.emplace_back(n);
    return out;
}

void Node::walk(const std::function<bool(Node)>& fn) const {
    if (!node_) null_node();
    xmlNode* n = node_;
    while (n) {
        const bool descend = fn(Node(n));
        n = next_in_subtree(n, node_, descend);
    }
}

std::vector<Node> Node::ancestors() const {
    if (!node_) null_node();
    std::vector<Node> out;
    for (xmlNode* p = node_->parent; is_element(p); p = p->parent) out.emplace_back(p);
    return out;
}

bool Node::is_ancestor_of(Node other) const {
    if (!node_ || !other) return false;
    for (xmlNode* p = other.node_->parent; is_element(p); p = p->parent) {
        if (p == node_) return true;
    }
    return false;
}

bool Node::is_attached() const {
    if (!node_) null_node();
    const xmlNode* n = node_;
    while (is_element(n->parent)) n = n->parent;
    return n->parent && n->parent->type == XML_DOCUMENT_NODE && xmlDocGetRootElement(node_->doc) == n;
}

namespace {

enum class Place { Append, Before, After };

}  // namespace

// Takes `node` out of its current place (any document) and links it at `where` relative
// to `anchor`; keeps ids, namespaces and ownership right on both sides.
Node Node::place(xmlNode* anchor, Node node, int where_code) {
    const auto where = static_cast<Place>(where_code);
    if (!anchor || !node) null_node();
    xmlNode* n = node.xml();
    if (n == anchor || node.is_ancestor_of(Node(anchor))) throw ValueError("cannot place an element inside itself");
    if (n->parent && n->parent->type == XML_DOCUMENT_NODE) throw ValueError("cannot move the document root");
    xmlNode* new_parent = where == Place::Append ? anchor : anchor->parent;
    if (!is_element(new_parent)) throw ValueError("cannot place an element beside the document root");

    Document& target = *owner(anchor);
    Document& source = *owner(n);
    ++source.changes_;
    ++target.changes_;
    Node::detach_for_move(source, n);
    if (&source != &target) {
        source.forget_transforms(n, true);
        if (xmlDOMWrapAdoptNode(nullptr, source.xml(), n, target.xml(), new_parent, 0) != 0) {
            throw ValueError("cannot move the element into the other document");
        }
    }
    xmlNode* linked = nullptr;
    switch (where) {
        case Place::Append: linked = xmlAddChild(anchor, n); break;
        case Place::Before: linked = xmlAddPrevSibling(anchor, n); break;
        case Place::After: linked = xmlAddNextSibling(anchor, n); break;
    }
    if (linked != n) throw ValueError("cannot place the element");
    Node::after_link(target, n);
    return Node(n);
}

void Node::detach_for_move(Document& doc, _xmlNode* n) {
    if (!n->parent) {
        doc.detached_.erase(n);
        return;
    }
    if (Node(n).is_attached()) doc.detach(n);
    xmlUnlinkNode(n);
    doc.reconcile_namespaces(n);
}

void Node::after_link(Document& doc, _xmlNode* n) {
    doc.reconcile_namespaces(n);
    if (Node(n).is_attached()) doc.attach(n);
}

Node Node::append(Node node) { return place(node_, node, static_cast<int>(Place::Append)); }

Node Node::insert(size_t index, Node node) {
    if (!node_) null_node();
    xmlNode* c = next_element(node_->children);
    for (size_t i = 0; c && i < index; ++i) c = next_element(c->next);
    if (!c) return append(node);
    if (c == node.xml()) return node;
    return place(c, node, static_cast<int>(Place::Before));
}

Node Node::add_previous(Node node) { return place(node_, node, static_cast<int>(Place::Before)); }

Node Node::add_next(Node node) { return place(node_, node, static_cast<int>(Place::After)); }

Node Node::add_child(std::string_view tag) { return append(document().create_element(tag)); }

void Node::remove() {
    if (!node_) null_node();
    if (!node_->parent) return;
    if (node_->parent->type == XML_DOCUMENT_NODE) throw ValueError("cannot remove the document root");
    Document& doc = document();
    ++doc.changes_;
    detach_for_move(doc, node_);
    doc.keep_detached(node_);
}

namespace {

// While it lives, the library's reports on this thread that memory ran out are noted. The
// library goes on after most of them with what it has: a copy without the value it could not
// copy, a tree cut short. Its parser reports to its own handler, everything else to the thread's.
class MemoryWatch {
public:
    MemoryWatch() : handler_(xmlStructuredError), context_(xmlStructuredErrorContext) {
        ran_out_ = false;
        xmlSetStructuredErrorFunc(nullptr, &note);
    }
    ~MemoryWatch() { xmlSetStructuredErrorFunc(context_, handler_); }
    MemoryWatch(const MemoryWatch&) = delete;
    MemoryWatch& operator=(const MemoryWatch&) = delete;

    bool ran_out() const { return ran_out_; }
    static void note(void*, xmlErrorPtr error) {
        if (error && error->code == XML_ERR_NO_MEMORY) ran_out_ = true;
    }

private:
    static thread_local bool ran_out_;
    xmlStructuredErrorFunc handler_;
    void* context_;
};

thread_local bool MemoryWatch::ran_out_ = false;

// The namespace declarations in scope at the current node of a walk down a tree, by prefix,
// kept up to date as the walk enters and leaves elements: a look-up then costs no walk up the
// ancestors, which for every node of a deep tree would cost the square of its depth.
class NamespaceScope {
public:
    // Enters an element (or the root of the walk) with these declarations.
    void enter(xmlNs* declarations) {
        levels_.emplace_back();
        for (xmlNs* ns = declarations; ns; ns = ns->next) declare(ns);
    }
    void leave() {
        for (const xmlNs* ns : levels_.back()) by_prefix_[key(ns->prefix)].pop_back();
        levels_.pop_back();
    }
    // A declaration made on the element entered last.
    void declare(xmlNs* ns) {
        by_prefix_[key(ns->prefix)].push_back(ns);
        levels_.back().push_back(ns);
    }
    // A declaration made on the outermost element entered, for a prefix not in scope.
    void declare_outermost(xmlNs* ns) {
        by_prefix_[key(ns->prefix)].push_back(ns);
        levels_.front().push_back(ns);
    }
    // As xmlSearchNs at the current element.
    xmlNs* find(xmlDoc* doc, xmlNode* here, const xmlChar* prefix) const {
        if (prefix && view(prefix) == "xml") return xmlSearchNs(doc, here, prefix);
        const auto it = by_prefix_.find(key(prefix));
        return it == by_prefix_.end() || it->second.empty() ? nullptr : it->second.back();
    }
    // As xmlSearchNsByHref at the current element: the nearest declaration of the namespace
    // whose prefix no nearer declaration takes over.
    xmlNs* find_by_href(const xmlChar* href) const {
        for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
            for (xmlNs* ns : *level) {
                if (view(ns->href) == view(href) && by_prefix_.at(key(ns->prefix)).back() == ns) return ns;
            }
        }
        return nullptr;
    }

private:
    // The default namespace has no prefix; no prefix is empty.
    static std::string key(const xmlChar* prefix) { return prefix ? std::string(view(prefix)) : std::string(); }

    std::unordered_map<std::string, std::vector<xmlNs*>> by_prefix_;
    std::vector<std::vector<xmlNs*>> levels_;  // the declarations of each element entered
};

// A deep copy of an element for `doc`, not linked anywhere. It walks the original in document
// order with no recursion, so any nesting depth copies, and it keeps the namespaces in scope on
// both sides as it goes, so that each node costs the same whatever its depth. A namespace is
// looked up in the copy's own tree first; one declared outside the copied part gets a
// declaration on the copy's top element.
class SubtreeCopy {
public:
    SubtreeCopy(xmlNode* top, xmlDoc* doc) : top_(top), doc_(doc) {
        // The declarations above the original top are in scope for it.
        std::vector<xmlNode*> above;
        for (xmlNode* n = top->parent; n && n->type == XML_ELEMENT_NODE; n = n->parent) above.push_back(n);
        original_.enter(nullptr);
        for (auto n = above.rbegin(); n != above.rend(); ++n)
            for (xmlNs* ns = (*n)->nsDef; ns; ns = ns->next) original_.declare(ns);
    }

    // The copy, or null when memory runs out or no prefix is left for a namespace
    // (no_prefix_left() tells which).
    xmlNode* run() {
        try {
            return walk();
        } catch (...) {
            // What is made so far hangs from the top copy.
            if (top_copy_) xmlFreeNode(std::exchange(top_copy_, nullptr));
            throw;
        }
    }

    bool no_prefix_left() const { return no_prefix_left_; }

private:
    xmlNode* walk() {
        xmlNode* src = top_;
        xmlNode* dst = copy_node(src, nullptr);
        if (!dst) return nullptr;
        top_copy_ = dst;
        for (;;) {
            if (src->children && src->type != XML_ENTITY_REF_NODE) {
                src = src->children;
            } else {
                leave(src);
                while (src != top_ && !src->next) {
                    src = src->parent;
                    dst = dst->parent;
                    leave(src);
                }
                if (src == top_) return top_copy_;
                src = src->next;
                dst = dst->parent;
            }
            dst = copy_node(src, dst);
            if (!dst) {
                xmlFreeNode(std::exchange(top_copy_, nullptr));
                return nullptr;
            }
        }
    }

    void leave(xmlNode* src) {
        if (src->type != XML_ELEMENT_NODE) return;
        copy_scope_.leave();
        original_.leave();
    }

    // A copy of `node` alone (attributes and namespace declarations, no children), linked as
    // the last child of `parent` when there is one. An element's scopes are entered.
    xmlNode* copy_node(xmlNode* node, xmlNode* parent) {
        xmlNode* ret = xmlDocCopyNode(node, doc_, 0);
        if (!ret) return nullptr;
        if (parent) {
            ret->parent = parent;
            ret->prev = parent->last;
            if (parent->last)
                parent->last->next = ret;
            else
                parent->children = ret;
            parent->last = ret;
        }
        // A copy linked to its parent is freed with the top one.
        auto fail = [&]() -> xmlNode* {
            if (!parent) xmlFreeNode(ret);
            return nullptr;
        };
        if (node->type == XML_ELEMENT_NODE) {
            if (node->nsDef) {
                ret->nsDef = xmlCopyNamespaceList(node->nsDef);
                if (!ret->nsDef) {
                    // Entered all the same, so that leaving stays in step.
                    copy_scope_.enter(nullptr);
                    original_.enter(nullptr);
                    return fail();
                }
            }
            copy_scope_.enter(ret->nsDef);
            original_.enter(node->nsDef);
        }
        // A copy that is not in the document tree (a copy of a copy, say) points at
        // declarations of the root that none of its ancestors carry: the namespace it uses is
        // then declared anew on the copy's top element, for the element and for its attributes
        // alike.
        auto declared = [&](const xmlNs* used) -> xmlNs* {
            if (xmlNs* ns = copy_scope_.find(doc_, ret, used->prefix); ns && view(ns->href) == view(used->href))
                return ns;
            if (view(used->href) == XML_NS_URI) return const_cast<xmlNs*>(used);
            const xmlNs* original = original_.find(node->doc, node, used->prefix);
            if (!original || view(original->href) != view(used->href)) original = used;
            if (!copy_scope_.find(doc_, ret, original->prefix)) {
                xmlNs* ns = xmlNewNs(top_copy_ ? top_copy_ : ret, original->href, original->prefix);
                if (ns) copy_scope_.declare_outermost(ns);
                return ns;
            }
            // One in scope with the same namespace name, else a new one here with a prefix
            // not yet in scope.
            if (xmlNs* def = copy_scope_.find_by_href(original->href)) return def;
            const std::string base =
                original->prefix ? std::string(view(original->prefix).substr(0, 20)) : std::string("default");
            std::string prefix = base;
            for (int counter = 1; copy_scope_.find(doc_, ret, X(prefix.c_str())); ++counter) {
                if (counter > 1000) {
                    no_prefix_left_ = true;
                    return nullptr;
                }
                prefix = base + std::to_string(counter);
            }
            xmlNs* ns = xmlNewNs(ret, original->href, X(prefix.c_str()));
            if (ns) copy_scope_.declare(ns);
            return ns;
        };
        if (node->ns) ret->ns = declared(node->ns);
        if (node->type == XML_ELEMENT_NODE) {
            xmlAttr* last = nullptr;
            for (xmlAttr* a = node->properties; a; a = a->next) {
                xmlNs* ns = nullptr;
                if (a->ns && !(ns = declared(a->ns))) return fail();
                // Copied without the library's own namespace search, which walks up the copy.
                xmlAttr* copy = xmlCopyProp(nullptr, a);
                if (!copy) return fail();
                copy->parent = ret;
                copy->ns = ns;
                copy->prev = last;
                if (last)
                    last->next = copy;
                else
                    ret->properties = copy;
                last = copy;
                if (node->doc && node->doc->ids && xmlIsID(node->doc, node, a)) {
                    xmlChar* id = xmlNodeListGetString(node->doc, a->children, 1);
                    if (id) {
                        xmlAddID(nullptr, doc_, id, copy);
                        xmlFree(id);
                    }
                }
            }
        }
        // An entity reference shares the entity's content with the original.
        if (node->type == XML_ENTITY_REF_NODE && node->doc == doc_) ret->children = ret->last = node->children;
        return ret;
    }

    xmlNode* top_;
    xmlDoc* doc_;
    xmlNode* top_copy_ = nullptr;
    NamespaceScope copy_scope_, original_;
    bool no_prefix_left_ = false;
};

xmlNode* copy_subtree(xmlNode* top, xmlDoc* doc) {
    SubtreeCopy copy(top, doc);
    xmlNode* made = copy.run();
    if (!made && copy.no_prefix_left()) throw ValueError("cannot copy element: no namespace prefix is left");
    return made;
}

}  // namespace

Node Node::copy(bool deep) const {
    if (!node_) null_node();
    // A copy that cannot be made whole for want of memory is std::bad_alloc, which the program
    // tells the user as a design too large, not as a fault; a copy missing a value would lose
    // what the user drew.
    const MemoryWatch memory;
    xmlNode* c = deep ? copy_subtree(node_, node_->doc) : xmlDocCopyNode(node_, node_->doc, 2);
    if (c && memory.ran_out()) xmlFreeNode(std::exchange(c, nullptr));
    if (!c) throw std::bad_alloc();
    document().keep_detached(c);
    document().reconcile_namespaces(c);
    return Node(c);
}

void Node::remove_comments() {
    if (!node_) null_node();
    std::vector<xmlNode*> comments;
    xmlNode* n = node_->children;
    while (n) {
        if (n->type == XML_COMMENT_NODE) comments.push_back(n);
        if (n->type == XML_ELEMENT_NODE && n->children) {
            n = n->children;
            continue;
        }
        while (n && !n->next) {
            n = n->parent;
            if (n == node_) n = nullptr;
        }
        if (n) n = n->next;
    }
    if (comments.empty()) return;
    ++document().changes_;
    for (xmlNode* c : comments) {
        xmlUnlinkNode(c);
        xmlFreeNode(c);
    }
}

Node Node::replace_with(Node node) {
    if (!node_) null_node();
    if (node == *this) return node;
    const auto old_id = id();
    const auto old_label = label();
    Node placed = add_previous(node);
    remove();
    // Removed first, so the id passes over without counting as a clash.
    if (old_id && !placed.has("id")) placed.set_id(*old_id);
    if (old_label && !placed.has("inkscape:label")) placed.set_label(*old_label);
    return placed;
}

Node Node::duplicate() {
    if (!node_) null_node();
    return add_next(copy());
}

std::string Node::to_string() const {
    if (!node_) null_node();
    document().finish_committing();
    xmlBuffer* buf = xmlBufferCreate();
    xmlNodeDump(buf, node_->doc, node_, 0, 0);
    std::string out(C(xmlBufferContent(buf)), static_cast<size_t>(xmlBufferLength(buf)));
    xmlBufferFree(buf);
    return out;
}

// ---------------------------------------------------------------------------------------
// Document

Document::Document(_xmlDoc* doc) : doc_(doc) {
    static std::atomic<std::uint64_t> next_serial{1};
    serial_ = next_serial.fetch_add(1, std::memory_order_relaxed);
    doc_->_private = this;
    normalize_namespaces();
    if (xmlNode* root = xmlDocGetRootElement(doc_)) index_subtree(root, false);
}

Document::~Document() {
    try {
        finish_committing();
    } catch (...) {
        // Only the markup failed; its children are freed all the same.
    }
    for (xmlNode* n : detached_) {
        if (!n->parent && n->doc == doc_) xmlFreeNode(n);
    }
    xmlFreeDoc(doc_);
}

void Document::forget_transforms(_xmlNode* top, bool subtree) {
    std::lock_guard lock(transforms_mutex_);
    if (transforms_.empty()) return;
    if (!subtree) {
        transforms_.erase(top);
        return;
    }
    for (xmlNode* n = top; n; n = next_in_subtree(n, top)) transforms_.erase(n);
}

namespace {

std::string parser_error(xmlParserCtxt* ctxt, const std::string& fallback) {
    const xmlError* err = xmlCtxtGetLastError(ctxt);
    if (!err || !err->message) return fallback;
    std::string msg = err->message;
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    if (err->line > 0) msg += ", line " + std::to_string(err->line);
    if (err->int2 > 0) msg += ", column " + std::to_string(err->int2);
    return msg;
}

// No network, no DTD loading, no entity substitution; errors are collected, not printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Imported designs hold path data far beyond the parser's default 10 MB text limit. Lifting
// the limits also lifts the parser's guard against entity amplification in attribute values,
// so only a document that declares no entities gets them lifted.
int parse_options(std::string_view xml_text) {
    return xml_text.find("<!ENTITY") == std::string_view::npos ? kParseOptions | XML_PARSE_HUGE : kParseOptions;
}

// The source of the parser's pull reads: the rest of a text held by the caller.
struct TextReader {
    std::string_view rest;

    static int read(void* context, char* buffer, int length) {
        auto* self = static_cast<TextReader*>(context);
        const std::size_t n = std::min(self->rest.size(), static_cast<std::size_t>(std::max(length, 0)));
        std::memcpy(buffer, self->rest.data(), n);
        self->rest.remove_prefix(n);
        return static_cast<int>(n);
    }
};

// The sink of the serialiser's writes: a text that grows by doubling, so that a large
// document is copied into it once.
int append_to_string(void* context, const char* buffer, int length) {
    static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(length));
    return length;
}

}  // namespace

std::unique_ptr<Document> Document::parse(std::string_view xml_text) {
    init_libxml();
    if (xml_text.size() > static_cast<size_t>(INT_MAX)) throw XMLSyntaxError("document too large");
    xmlParserCtxt* ctxt = xmlNewParserCtxt();
    if (!ctxt) throw std::bad_alloc();
    // A parser that runs out of memory says so once and then reports what it could not read
    // after that as errors of the document, or stops with the tree cut short: whether memory
    // ran out is noted as it happens.
    const MemoryWatch memory;
    ctxt->sax->serror = &MemoryWatch::note;
    // The parser pulls the text in small pieces instead of taking a copy of all of it first:
    // imported designs are tens of megabytes.
    TextReader reader{xml_text};
    xmlDoc* doc = xmlCtxtReadIO(ctxt, &TextReader::read, nullptr, &reader, nullptr, nullptr, parse_options(xml_text));
    if (memory.ran_out() || ctxt->errNo == XML_ERR_NO_MEMORY) {
        // A document too large for the computer, which is no fault of the document.
        if (doc) xmlFreeDoc(doc);
        xmlFreeParserCtxt(ctxt);
        throw std::bad_alloc();
    }
    const bool ok = doc && ctxt->wellFormed && ctxt->nsWellFormed && xmlDocGetRootElement(doc);
    if (!ok) {
        const std::string msg = parser_error(ctxt, "document is not well-formed XML");
        if (doc) xmlFreeDoc(doc);
        xmlFreeParserCtxt(ctxt);
        throw XMLSyntaxError(msg);
    }
    xmlFreeParserCtxt(ctxt);
    try {
        check_entity_expansion(doc);
    } catch (...) {
        xmlFreeDoc(doc);
        throw;
    }
    return std::unique_ptr<Document>(new Document(doc));
}

std::string Document::read_source(const std::string& path) {
    if (path.empty()) {
        std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        if (std::cin.bad()) throw OSError("The document cannot be read from standard input.");
        return text;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw OSError("\"" + path + "\" is a folder, not a file.");
    if (!std::filesystem::exists(path, ec) && !ec) throw OSError("The file \"" + path + "\" does not exist.");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int error = errno;
        throw OSError("The file \"" + path + "\" cannot be opened: " + std::strerror(error) + ".");
    }
    // Read in one piece into a text of the file's size; a file that is no regular file (a
    // pipe) has no size and is read to its end.
    std::string content;
    const auto size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    if (!ec && size > 0) {
        content.resize(size);
        in.read(content.data(), static_cast<std::streamsize>(size));
        content.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (!in.bad()) {
        char chunk[65536];
        in.clear();
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
            content.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw OSError("The file \"" + path + "\" cannot be read.");
    return content;
}

std::unique_ptr<Document> Document::load_file(const std::string& path) {
    if (path.empty()) throw OSError("No file was named to be opened.");
    return parse(read_source(path));
}

std::unique_ptr<Document> Document::create() {
    return parse("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"/>");
}

Node Document::root() const { return Node(xmlDocGetRootElement(doc_)); }

std::string Document::to_string() {
    finish_committing();
    normalize_namespaces();
    // Written straight into the result as the serialiser goes: an in-memory dump would grow
    // its own buffer in small steps and then be copied out whole.
    std::string out;
    xmlSaveCtxt* save = xmlSaveToIO(&append_to_string, nullptr, &out, "UTF-8", XML_SAVE_AS_XML);
    if (!save) throw std::bad_alloc();
    const long written = xmlSaveDoc(save, doc_);
    if (xmlSaveClose(save) < 0 || written < 0) throw std::bad_alloc();
    return out;
}

namespace {

struct SinkContext {
    const std::function<void(std::string_view)>* sink;
    std::exception_ptr failure;
};

// Exceptions must not cross the serialiser's C frames: the first one is kept, and the
// serialiser is told to stop.
int write_to_sink(void* context, const char* buffer, int length) {
    auto* c = static_cast<SinkContext*>(context);
    if (c->failure) return -1;
    try {
        (*c->sink)(std::string_view(buffer, static_cast<std::size_t>(length)));
    } catch (...) {
        c->failure = std::current_exception();
        return -1;
    }
    return length;
}

// Attribute values this long are written by write_to itself, a piece at a time. The serialiser
// would first escape one whole into its buffer and then copy it whole into its encoder's: a
// drawn path of a million stitches, tens of megabytes, three times over at once.
constexpr std::size_t kStreamedValue = std::size_t{1} << 20;

// While it lives, the long attribute values of a document stand in the tree as one short
// stand-in text each, and `write` hands the serialiser's text on with every stand-in replaced
// by its value, escaped as the serialiser escapes attribute values. The serialiser writes the
// values in the order of the tree, which is the order they were taken in; the stand-in holds a
// random part that no document has.
class StreamedValues {
public:
    explicit StreamedValues(xmlNode* root) {
        for (xmlNode* n = root; n; n = next_element(n, root)) {
            for (xmlAttr* a = n->properties; a; a = a->next) {
                xmlNode* text = a->children;
                if (!text || text->next || text->type != XML_TEXT_NODE || !text->content) continue;
                const std::size_t size = std::strlen(reinterpret_cast<const char*>(text->content));
                if (size < kStreamedValue) continue;
                if (stand_in_.empty()) stand_in_ = make_stand_in();
                values_.push_back({text, text->content, size});
                text->content = reinterpret_cast<xmlChar*>(stand_in_.data());
            }
        }
    }
    StreamedValues(const StreamedValues&) = delete;
    StreamedValues& operator=(const StreamedValues&) = delete;
    ~StreamedValues() {
        for (const Value& v : values_) v.text->content = v.content;
    }

    // Passes the serialiser's text on to `sink`, the values in place of their stand-ins.
    void write(std::string_view piece, const std::function<void(std::string_view)>& sink) {
        if (values_.empty()) return sink(piece);
        held_.append(piece);
        std::size_t from = 0;
        for (std::size_t at; next_ < values_.size() && (at = held_.find(stand_in_, from)) != std::string::npos;) {
            if (at > from) sink(std::string_view(held_).substr(from, at - from));
            write_escaped(values_[next_++], sink);
            from = at + stand_in_.size();
        }
        // A tail that may be the start of a stand-in waits for the next piece.
        const std::size_t keep =
            next_ < values_.size() ? std::min(stand_in_.size() - 1, held_.size() - from) : std::size_t{0};
        if (held_.size() - keep > from) sink(std::string_view(held_).substr(from, held_.size() - keep - from));
        held_.erase(0, held_.size() - keep);
    }

    void finish(const std::function<void(std::string_view)>& sink) {
        if (!held_.empty()) sink(held_);
        held_.clear();
    }

private:
    struct Value {
        xmlNode* text;
        xmlChar* content;
        std::size_t size;
    };

    static xmlNode* next_element(xmlNode* n, xmlNode* root) {
        if (n->children && n->type == XML_ELEMENT_NODE) return n->children;
        while (n != root && !n->next) n = n->parent;
        return n == root ? nullptr : n->next;
    }

    static std::string make_stand_in() {
        std::random_device random;
        std::string out = "korvanellvalue";
        for (int i = 0; i < 8; ++i) {
            char digits[9];
            std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
            out += digits;
        }
        return out;
    }

    // As the serialiser writes an attribute value into a UTF-8 document.
    static void write_escaped(const Value& value, const std::function<void(std::string_view)>& sink) {
        const auto* text = reinterpret_cast<const char*>(value.content);
        std::string out;
        out.reserve(kChunk + 8);
        for (std::size_t i = 0; i < value.size; ++i) {
            switch (const char c = text[i]) {
                case '\n': out += "&#10;"; break;
                case '\r': out += "&#13;"; break;
                case '\t': out += "&#9;"; break;
                case '"': out += "&quot;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '&': out += "&amp;"; break;
                default: out += c;
            }
            if (out.size() >= kChunk) {
                sink(out);
                out.clear();
            }
        }
        if (!out.empty()) sink(out);
    }

    static constexpr std::size_t kChunk = 1 << 16;
    std::string stand_in_;
    std::vector<Value> values_;
    std::size_t next_ = 0;
    std::string held_;
};

}  // namespace

void Document::write_to(const std::function<void(std::string_view)>& sink) {
    finish_committing();
    normalize_namespaces();
    StreamedValues streamed(xmlDocGetRootElement(doc_));
    const std::function<void(std::string_view)> pass = [&](std::string_view piece) { streamed.write(piece, sink); };
    SinkContext context{&pass, nullptr};
    xmlSaveCtxt* save = xmlSaveToIO(&write_to_sink, nullptr, &context, "UTF-8", XML_SAVE_AS_XML);
    if (!save) throw std::bad_alloc();
    const long written = xmlSaveDoc(save, doc_);
    const int closed = xmlSaveClose(save);
    if (context.failure) std::rethrow_exception(context.failure);
    if (closed < 0 || written < 0) throw std::bad_alloc();
    streamed.finish(sink);
}

namespace {

// The text that stands for children already written (Node::commit_children): the serialiser
// writes a text node of this name as it is, unescaped.
bool is_committed(const xmlNode* n) { return n->type == XML_TEXT_NODE && n->name == xmlStringTextNoenc; }

}  // namespace

// Committed children are written on a thread of their own while the caller goes on building
// the tree. They are out of the tree, so nothing else reads them; the thread reads only them,
// the namespace declarations of the root, which stay, and the document's encoding, which the
// committing document keeps at UTF-8 (as the serialiser sets it while writing the whole
// document). Freeing them touches the document's name dictionary, so that is left to the
// document's own thread.
struct Document::Committing {
    struct Run {
        xmlNode* text;                // stands in the tree where the children were
        std::vector<xmlNode*> nodes;  // the children, out of the tree
    };
    std::vector<Run> runs;
    std::future<std::vector<xmlChar*>> markup;  // one text per run
};

namespace {

// Text grown in one buffer of the library's, which the text node that stands for it takes over
// as it is: a committed run of a million stitches is tens of megabytes, held once.
class MarkupBuffer {
public:
    MarkupBuffer() = default;
    MarkupBuffer(const MarkupBuffer&) = delete;
    MarkupBuffer& operator=(const MarkupBuffer&) = delete;
    ~MarkupBuffer() { xmlFree(data_); }

    void append(std::string_view piece) {
        if (size_ + piece.size() + 1 > capacity_) {
            const std::size_t wanted = std::max(size_ + piece.size() + 1, capacity_ + capacity_ / 2 + 256);
            auto* grown = static_cast<xmlChar*>(xmlRealloc(data_, wanted));
            if (!grown) throw std::bad_alloc();
            data_ = grown;
            capacity_ = wanted;
        }
        if (piece.empty()) return;
        std::memcpy(data_ + size_, piece.data(), piece.size());
        size_ += piece.size();
    }

    // The text, terminated, for the caller to free; the buffer starts again empty. Text that
    // leaves much of its buffer unused is copied into one of its size: committed text is most
    // of what a large document to write holds.
    xmlChar* take() {
        if (size_ <= static_cast<std::size_t>(INT_MAX) && size_ + 1 + size_ / 8 < capacity_) {
            xmlChar* exact = xmlStrndup(data_ ? data_ : reinterpret_cast<const xmlChar*>(""), static_cast<int>(size_));
            if (!exact) throw std::bad_alloc();
            xmlFree(std::exchange(data_, nullptr));
            size_ = capacity_ = 0;
            return exact;
        }
        append({});
        data_[size_] = 0;
        xmlChar* text = std::exchange(data_, nullptr);
        size_ = capacity_ = 0;
        return text;
    }

private:
    xmlChar* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

// The markup of each run's nodes, as the document writes them, in buffers of the library's.
std::vector<xmlChar*> write_markup(const std::vector<std::vector<xmlNode*>>& runs) {
    std::vector<xmlChar*> texts;
    struct Free {
        std::vector<xmlChar*>& texts;
        bool keep = false;
        ~Free() {
            if (!keep)
                for (xmlChar* t : texts) xmlFree(t);
        }
    } free_on_failure{texts};
    MarkupBuffer markup;
    const std::function<void(std::string_view)> append = [&](std::string_view piece) { markup.append(piece); };
    StreamedValues* streamed = nullptr;
    const std::function<void(std::string_view)> pass = [&](std::string_view piece) {
        if (streamed) return streamed->write(piece, append);
        append(piece);
    };
    SinkContext context{&pass, nullptr};
    xmlSaveCtxt* save = xmlSaveToIO(&write_to_sink, nullptr, &context, "UTF-8", XML_SAVE_AS_XML);
    if (!save) throw std::bad_alloc();
    struct Closer {
        xmlSaveCtxt* save;
        ~Closer() { xmlSaveClose(save); }
    } closer{save};
    for (const std::vector<xmlNode*>& run : runs) {
        for (xmlNode* node : run) {
            StreamedValues values(node);
            streamed = &values;
            const int written = xmlSaveTree(save, node);
            if (xmlSaveFlush(save) < 0 || written < 0) {
                if (context.failure) std::rethrow_exception(context.failure);
                throw std::bad_alloc();
            }
            values.finish(append);
            streamed = nullptr;
        }
        texts.push_back(markup.take());
    }
    free_on_failure.keep = true;
    return texts;
}

}  // namespace

void Node::commit_children(Node before) {
    if (!node_) null_node();
    if (before && before.node_->parent != node_) throw ValueError("commit_children: not a child");
    Document& doc = document();
    doc.finish_committing();
    xmlNode* const stop = before.node_;
    if (!doc.doc_->encoding) {
        doc.doc_->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
        if (!doc.doc_->encoding) throw std::bad_alloc();
    }
    auto committing = std::make_unique<Document::Committing>();
    // Each run of children not yet committed leaves an empty text in its place.
    for (xmlNode* first = node_->children; first != stop;) {
        if (is_committed(first)) {
            first = first->next;
            continue;
        }
        xmlNode* end = first;
        while (end != stop && !is_committed(end)) end = end->next;
        Document::Committing::Run run{xmlNewDocText(node_->doc, nullptr), {}};
        if (!run.text) throw std::bad_alloc();
        run.text->name = xmlStringTextNoenc;
        // Linked by hand: the library's own linking merges neighbouring texts.
        run.text->parent = node_;
        run.text->prev = first->prev;
        run.text->next = end;
        (first->prev ? first->prev->next : node_->children) = run.text;
        (end ? end->prev : node_->last) = run.text;
        for (xmlNode* child = first; child != end;) {
            xmlNode* next = child->next;
            doc.unindex_subtree(child, true);
            doc.forget_transforms(child, true);
            child->parent = nullptr;
            child->prev = child->next = nullptr;
            run.nodes.push_back(child);
            child = next;
        }
        committing->runs.push_back(std::move(run));
        first = end;
    }
    if (committing->runs.empty()) return;
    ++doc.changes_;
    std::vector<std::vector<xmlNode*>> nodes;
    for (const Document::Committing::Run& run : committing->runs) nodes.push_back(run.nodes);
    try {
        committing->markup = std::async(std::launch::async, write_markup, nodes);
    } catch (const std::system_error&) {
        // No thread to spare: written here.
        std::promise<std::vector<xmlChar*>> written;
        try {
            written.set_value(write_markup(nodes));
        } catch (...) {
            written.set_exception(std::current_exception());
        }
        committing->markup = written.get_future();
    }
    doc.committing_ = std::move(committing);
}

void Document::finish_committing() {
    if (!committing_) return;
    const std::unique_ptr<Committing> committing = std::move(committing_);
    std::vector<xmlChar*> texts;
    std::exception_ptr failure;
    try {
        texts = committing->markup.get();
    } catch (...) {
        failure = std::current_exception();
    }
    for (std::size_t r = 0; r < committing->runs.size(); ++r) {
        const Committing::Run& run = committing->runs[r];
        // Without its markup, the run stays an empty text: the error says the document is
        // incomplete.
        if (r < texts.size()) run.text->content = texts[r];
        for (xmlNode* node : run.nodes) xmlFreeNode(node);
    }
    if (failure) std::rethrow_exception(failure);
}

Node Document::create_element(std::string_view tag) {
    const QualifiedName q = split_qualified_name(tag);
    check_name(q.local, tag);
    xmlNs* ns = q.uri.empty() ? nullptr : ns_for(q.uri, false);
    const std::string local(q.local);
    xmlNode* n = xmlNewDocNode(doc_, ns, X(local.c_str()), nullptr);
    if (!n) throw std::bad_alloc();
    keep_detached(n);
    return Node(n);
}

// The declaration on the root element for `uri`, added when missing. Elements may use a
// default declaration; attributes need a prefix.
xmlNs* Document::ns_for(std::string_view uri, bool need_prefix) {
    xmlNode* root = xmlDocGetRootElement(doc_);
    if (uri == XML_NS_URI) return xmlSearchNsByHref(doc_, root, X("http://www.w3.org/XML/1998/namespace"));
    xmlNs* fallback = nullptr;
    for (xmlNs* ns = root->nsDef; ns; ns = ns->next) {
        if (view(ns->href) != uri) continue;
        // Elements prefer the default declaration (<path>, not <svg:path>); attributes
        // need a prefix and prefer ours when the file declares the namespace twice.
        if (!ns->prefix) {
            if (!need_prefix) return ns;
            continue;
        }
        if (!fallback) fallback = ns;
        if (need_prefix && namespace_prefix(uri) == view(ns->prefix)) return ns;
    }
    if (fallback) return fallback;
    std::string prefix(namespace_prefix(uri).value_or("ns"));
    // Find a prefix that the root does not bind to something else.
    for (int i = 0;; ++i) {
        const std::string candidate = i == 0 ? prefix : prefix + std::to_string(i);
        bool taken = false;
        for (xmlNs* ns = root->nsDef; ns; ns = ns->next) {
            if (view(ns->prefix) == candidate) taken = true;
        }
        if (!taken) {
            prefix = candidate;
            break;
        }
    }
    const std::string href(uri);
    xmlNs* ns = xmlNewNs(root, X(href.c_str()), X(prefix.c_str()));
    if (!ns) throw std::bad_alloc();
    return ns;
}

// Every known namespace the document declares is declared once, on the root; declarations
// further down that repeat a namespace the root declares are dropped and their users pointed
// at the root's. A namespace the document does not use is not declared: a command that only
// reads the document must hand back the same XML.
void Document::normalize_namespaces() {
    xmlNode* root = xmlDocGetRootElement(doc_);
    if (!root) return;
    const auto declare_on_root = [&](std::string_view uri) {
        for (size_t i = 0; i < 5; ++i) {
            const NamespaceEntry& entry = known_namespaces()[i];
            // The root's own element namespace may be the default one; that counts.
            if (entry.uri == uri) ns_for(entry.uri, entry.uri != SVG_NS_URI);
        }
    };
    std::unordered_map<xmlNs*, xmlNs*> remap;
    std::vector<xmlNs*> dropped;
    auto mapped = [&](xmlNs* ns) -> xmlNs* {
        auto it = remap.find(ns);
        return it == remap.end() ? ns : it->second;
    };
    for (xmlNode* n = next_in_subtree(root, root); n; n = next_in_subtree(n, root)) {
        xmlNs** link = &n->nsDef;
        while (xmlNs* ns = *link) {
            declare_on_root(view(ns->href));
            xmlNs* keep = nullptr;
            for (xmlNs* r = root->nsDef; r; r = r->next) {
                if (view(r->href) == view(ns->href) && (r->prefix || !ns->prefix)) {
                    // A default declaration only replaces a default one: prefixed names
                    // would need the root's prefix to stay meaningful, which it has.
                    keep = r;
                    if (view(r->prefix) == view(ns->prefix)) break;
                }
            }
            if (!keep && !ns->prefix) {
                for (xmlNs* r = root->nsDef; r; r = r->next) {
                    if (view(r->href) == view(ns->href) && r->prefix) keep = r;
                }
            }
            if (keep) {
                remap.emplace(ns, keep);
                dropped.push_back(ns);
                *link = ns->next;
                ns->next = nullptr;
            } else {
                link = &ns->next;
            }
        }
        if (remap.empty()) continue;
        n->ns = mapped(n->ns);
        for (xmlAttr* a = n->properties; a; a = a->next) a->ns = mapped(a->ns);
    }
    for (xmlNs* ns : dropped) xmlFreeNs(ns);
}

// After `top` was unlinked, copied or linked: every namespace it or its subtree uses must
// be declared inside the subtree or on the document root, so that no later change of
// other parts of the tree leaves it pointing at a freed declaration. Declarations inside
// the subtree that the root already makes are dropped on the way, so that copies do not
// pile up declarations.
void Document::reconcile_namespaces(_xmlNode* top) {
    xmlNode* root = xmlDocGetRootElement(doc_);
    auto root_decl = [&](xmlNs* ns) -> xmlNs* {
        // An equivalent declaration of the root: same namespace, default for default,
        // prefixed for prefixed (attributes need a prefix).
        if (!root) return nullptr;
        xmlNs* found = nullptr;
        for (xmlNs* r = root->nsDef; r; r = r->next) {
            if (view(r->href) != view(ns->href) || (r->prefix == nullptr) != (ns->prefix == nullptr)) continue;
            if (!found || view(r->prefix) == view(ns->prefix)) found = r;
        }
        return found;
    };
    std::unordered_set<xmlNs*> own;
    std::unordered_map<xmlNs*, xmlNs*> remap;
    std::vector<xmlNs*> dropped;
    for (xmlNode* n = top; n; n = next_in_subtree(n, top)) {
        xmlNs** link = &n->nsDef;
        while (xmlNs* ns = *link) {
            if (xmlNs* r = root_decl(ns); r && top != root) {
                remap.emplace(ns, r);
                dropped.push_back(ns);
                *link = ns->next;
                ns->next = nullptr;
            } else {
                own.insert(ns);
                link = &ns->next;
            }
        }
    }
    auto fix = [&](xmlNs* ns, bool need_prefix) -> xmlNs* {
        if (!ns) return ns;
        if (auto it = remap.find(ns); it != remap.end()) return it->second;
        if (own.contains(ns)) return ns;
        for (xmlNs* r = root ? root->nsDef : nullptr; r; r = r->next) {
            if (r == ns) return ns;
        }
        if (view(ns->href) == XML_NS_URI) return ns;  // the built-in xml namespace lives on the document
        return ns_for(view(ns->href), need_prefix);
    };
    for (xmlNode* n = top; n; n = next_in_subtree(n, top)) {
        n->ns = fix(n->ns, false);
        for (xmlAttr* a = n->properties; a; a = a->next) a->ns = fix(a->ns, true);
    }
    for (xmlNs* ns : dropped) xmlFreeNs(ns);
}

void Document::index_id(const std::string& id, _xmlNode* node) { ids_[id].push_back(node); }

void Document::unindex_id(std::string_view id, _xmlNode* node) {
    auto it = ids_.find(id);
    if (it == ids_.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), node), v.end());
    if (v.empty()) ids_.erase(it);
}

void Document::index_subtree(_xmlNode* top, bool rename_clashes) {
    for (xmlNode* n = top; n; n = next_in_subtree(n, top)) {
        auto id = id_of(n);
        if (!id) continue;
        if (rename_clashes && taken(*id)) {
            const std::string fresh = generate_unique_id(id_stem(*id));
            xmlSetNsProp(n, nullptr, X("id"), X(fresh.c_str()));
            if (n->parent && n->parent->type == XML_DOCUMENT_NODE) ++root_changes_;
            index_id(fresh, n);
        } else {
            index_id(*id, n);
        }
    }
}

void Document::unindex_subtree(_xmlNode* top, bool retire) {
    for (xmlNode* n = top; n; n = next_in_subtree(n, top)) {
        for (xmlAttr* a = n->properties; a; a = a->next) {
            // Without measuring every name: this runs over every attribute of what is committed.
            if (a->ns || !a->name || a->name[0] != 'i' || a->name[1] != 'd' || a->name[2] != '\0') continue;
            // A plain value is looked up where it stands, without a copy.
            const xmlNode* c = a->children;
            if (c && c->type == XML_TEXT_NODE && !c->next) {
                unindex_id(view(c->content), n);
                if (retire) retire_id(view(c->content));
            } else {
                const std::string id = attr_value(a);
                unindex_id(id, n);
                if (retire) retire_id(id);
            }
            break;
        }
    }
}

void Document::attach(_xmlNode* node) { index_subtree(node, true); }

void Document::detach(_xmlNode* node) { unindex_subtree(node); }

Node Document::get_element_by_id(std::string_view id) const {
    auto it = ids_.find(id);
    if (it == ids_.end() || it->second.empty()) return {};
    xmlNode* best = it->second.front();
    for (xmlNode* n : it->second) {
        if (precedes(n, best)) best = n;
    }
    return Node(best);
}

namespace {

// An id as the part before its trailing digits and the number they read as (none without
// digits or with more than a number holds).
std::pair<std::string_view, std::optional<unsigned long long>> id_stem_and_number(std::string_view id) {
    std::size_t digits = id.size();
    while (digits > 0 && id[digits - 1] >= '0' && id[digits - 1] <= '9') --digits;
    unsigned long long number = 0;
    const char* end = id.data() + id.size();
    if (digits == id.size() || std::from_chars(id.data() + digits, end, number).ec != std::errc())
        return {id.substr(0, digits), std::nullopt};
    return {id.substr(0, digits), number};
}

}  // namespace

void Document::retire_id(std::string_view id) {
    const auto [stem, number] = id_stem_and_number(id);
    // No generated id ends without a number: such an id is only ever asked about whole, and a
    // stem for each would take the room of the id many times (one per colour block of an
    // imported design).
    if (!number) {
        retired_ids_.insert(std::hash<std::string_view>()(id));
        return;
    }
    auto slot = retired_stems_.find(stem);
    if (slot == retired_stems_.end()) slot = retired_stems_.emplace(std::string(stem), RetiredStem{}).first;
    RetiredStem& retired = slot->second;
    ++retired.count;
    if (*number <= 16 * static_cast<unsigned long long>(retired.count) + 4096) {
        const auto bit = static_cast<std::size_t>(*number);
        if (bit >= retired.numbers.size())
            retired.numbers.resize(std::max<std::size_t>(bit + 1, 2 * retired.numbers.size()));
        retired.numbers[bit] = true;
        retired.highest = std::max(retired.highest, *number);
        return;
    }
    retired.others = true;
    retired.highest = std::max(retired.highest, *number);
    retired_ids_.insert(std::hash<std::string_view>()(id));
}

bool Document::taken(std::string_view id) const {
    if (ids_.contains(id)) return true;
    if (retired_ids_.empty() && retired_stems_.empty()) return false;
    const auto [stem, number] = id_stem_and_number(id);
    if (!number) return retired_ids_.contains(std::hash<std::string_view>()(id));
    const auto slot = retired_stems_.find(stem);
    if (slot == retired_stems_.end()) return false;
    const RetiredStem& retired = slot->second;
    if (*number > retired.highest) return false;
    if (*number < retired.numbers.size() && retired.numbers[static_cast<std::size_t>(*number)]) return true;
    return retired.others && retired_ids_.contains(std::hash<std::string_view>()(id));
}

std::string Document::generate_unique_id(std::string_view prefix, const std::unordered_set<std::string>* blocklist) {
    auto slot = id_counters_.find(prefix);
    if (slot == id_counters_.end()) slot = id_counters_.emplace(std::string(prefix), 0).first;
    unsigned long& counter = slot->second;
    std::string candidate;
    for (;;) {
        candidate.assign(prefix);
        candidate += std::to_string(++counter);
        if (taken(candidate)) continue;
        if (blocklist && blocklist->contains(candidate)) continue;
        return candidate;
    }
}

namespace {

void collect_xpath_error(void* user, xmlErrorPtr err) {
    auto* msg = static_cast<std::string*>(user);
    if (msg->empty() && err && err->message) *msg = err->message;
}

}  // namespace

std::vector<Node> Document::xpath(std::string_view expr, Node context) const {
    xmlXPathContext* ctx = xmlXPathNewContext(doc_);
    if (!ctx) throw std::bad_alloc();
    std::string error;
    ctx->error = collect_xpath_error;
    ctx->userData = &error;
    for (const auto& ns : known_namespaces()) {
        if (ns.prefix == "xml") continue;
        const std::string prefix(ns.prefix), uri(ns.uri);
        xmlXPathRegisterNs(ctx, X(prefix.c_str()), X(uri.c_str()));
    }
    ctx->node = context ? context.xml() : xmlDocGetRootElement(doc_);
    const std::string text(expr);
    xmlXPathObject* result = xmlXPathEvalExpression(X(text.c_str()), ctx);
    std::vector<Node> out;
    if (!result) {
        xmlXPathFreeContext(ctx);
        throw ValueError("invalid XPath expression \"" + text + "\"" + (error.empty() ? "" : ": " + error));
    }
    if (result->type == XPATH_NODESET && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNode* n = result->nodesetval->nodeTab[i];
            if (is_element(n)) out.emplace_back(n);
        }
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    return out;
}

void Document::set_selection(const std::vector<std::string>& ids) {
    std::vector<Node> nodes;
    for (const auto& id : ids) {
        if (Node n = get_element_by_id(id)) nodes.push_back(n);
    }
    set_selection(std::move(nodes));
}

void Document::set_selection(std::vector<Node> nodes) {
    selection_.clear();
    std::unordered_set<Node> seen;
    for (Node n : nodes) {
        if (n && seen.insert(n).second) selection_.push_back(n);
    }
}

std::vector<Node> Document::selection_in_document_order() const { return in_document_order(selection_); }

std::vector<Node> Document::selection_with_descendants() const {
    std::vector<Node> out;
    std::unordered_set<Node> seen;
    for (Node s : selection_) {
        s.walk([&](Node n) {
            if (seen.insert(n).second) out.push_back(n);
            return true;
        });
    }
    return out;
}

std::vector<Node> Document::in_document_order(std::vector<Node> nodes) const {
    std::unordered_map<Node, size_t> position;
    for (Node n : nodes) position.emplace(n, SIZE_MAX);
    size_t i = 0;
    root().walk([&](Node n) {
        if (auto it = position.find(n); it != position.end()) it->second = i;
        ++i;
        return true;
    });
    std::stable_sort(nodes.begin(), nodes.end(), [&](Node a, Node b) { return position.at(a) < position.at(b); });
    return nodes;
}

namespace {

Node child_with_tag(Node parent, std::string_view tag) {
    for (Node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.has_tag(tag)) return c;
    }
    return {};
}

}  // namespace

Node Document::namedview(bool create) {
    Node r = root();
    if (Node nv = child_with_tag(r, "sodipodi:namedview")) return nv;
    if (!create) return {};
    return r.insert(0, create_element("sodipodi:namedview"));
}

Node Document::metadata() {
    Node r = root();
    if (Node m = child_with_tag(r, "svg:metadata")) return m;
    return r.insert(0, create_element("svg:metadata"));
}

Node Document::defs() {
    Node r = root();
    if (Node d = child_with_tag(r, "svg:defs")) return d;
    return r.insert(0, create_element("svg:defs"));
}

Node Document::current_layer() const {
    Node nv = child_with_tag(root(), "sodipodi:namedview");
    if (nv) {
        if (auto id = nv.get("inkscape:current-layer")) {
            if (Node layer = get_element_by_id(*id)) return layer;
        }
    }
    return root();
}

std::vector<Node> Document::guides() const {
    std::vector<Node> out;
    Node nv = child_with_tag(root(), "sodipodi:namedview");
    if (!nv) return out;
    for (Node c = nv.first_child(); c; c = c.next_sibling()) {
        if (c.has_tag("sodipodi:guide")) out.push_back(c);
    }
    return out;
}

std::optional<std::string> Document::name() const { return root().get("sodipodi:docname"); }

std::optional<std::array<double, 4>> Document::view_box() const {
    auto text = root().get("viewBox");
    if (!text) return std::nullopt;
    std::string s = *text;
    std::replace(s.begin(), s.end(), ',', ' ');
    std::array<double, 4> out{};
    size_t count = 0;
    for (const std::string_view token : toolkit::words(s)) {
        if (count == 4) return std::nullopt;
        const auto v = toolkit::parse_number(token, {.out_of_range = true});
        if (!v || !std::isfinite(*v)) return std::nullopt;
        out[count++] = *v;
    }
    if (count != 4) return std::nullopt;
    return out;
}

namespace {

// width/height in px; nullopt when missing, in percent or unreadable.
std::optional<double> viewport_length(const Node& root, std::string_view attribute) {
    auto text = root.get(attribute);
    if (!text) return std::nullopt;
    auto length = read_length(*text);
    if (!length) return std::nullopt;
    auto px = unit_in_px(length->unit);
    if (!px) return std::nullopt;
    return length->value * *px;
}

}  // namespace

double Document::viewport_width() const {
    if (auto w = viewport_length(root(), "width")) return *w;
    auto vb = view_box();
    return vb ? (*vb)[2] : 0.0;
}

double Document::viewport_height() const {
    if (auto h = viewport_length(root(), "height")) return *h;
    auto vb = view_box();
    return vb ? (*vb)[3] : 0.0;
}

double Document::page_width() const {
    auto vb = view_box();
    return vb ? (*vb)[2] : viewport_width();
}

double Document::page_height() const {
    auto vb = view_box();
    return vb ? (*vb)[3] : viewport_height();
}

double Document::scale() const {
    auto vb = view_box();
    if (!vb || (*vb)[2] <= 0) return 1.0;
    const double w = viewport_width();
    if (w <= 0) return 1.0;
    return w / (*vb)[2];
}

std::string Document::unit() const {
    const double s = scale();
    for (const char* u : {"px", "mm", "cm", "in", "pt", "pc"}) {
        const double px = *unit_in_px(u);
        if (std::fabs(s - px) <= px * 1e-4) return u;
    }
    return "px";
}

std::string Document::document_unit() const {
    Node nv = child_with_tag(root(), "sodipodi:namedview");
    if (nv) {
        if (auto u = nv.get("inkscape:document-units"); u && unit_in_px(*u)) return *u;
    }
    return unit();
}

double Document::unittouu(std::string_view length) const {
    auto parsed = read_length(length);
    if (!parsed) throw ValueError("not a length: \"" + std::string(length) + "\"");
    return unittouu(parsed->value, parsed->unit);
}

double Document::user_units_per(std::string_view unit) const {
    const auto px = unit_in_px(unit);
    if (!px) throw ValueError("unknown unit \"" + std::string(unit) + "\"");
    // In the unit that the page's width is written in, it is the viewBox width over that
    // number: the detour through px would leave a rounding in the last digit, and 15 mm would
    // not be 15 user units of a millimetre document.
    const auto box = view_box();
    const auto width = read_length(root().get("width", ""));
    if (box && (*box)[2] > 0 && width && width->value > 0 && (width->unit.empty() ? "px" : width->unit) == unit)
        return (*box)[2] / width->value;
    return *px / scale();
}

double Document::unittouu(double value, std::string_view unit) const { return value * user_units_per(unit); }

double Document::uutounit(double value, std::string_view unit) const { return value / user_units_per(unit); }

}  // namespace host
