#pragma once

// Which connectors link to an element, answered from one walk of the document.
//
// Stitching a document asks once per element for the commands attached to it; answering
// each question with its own walk of the whole tree made stitching cost elements x document
// size. The code that stitches all elements of a document holds a CommandIndexScope for
// that time, and find_commands answers from it.
//
// Why a scope that lives only while one document is stitched, and not an index kept with
// the document: the tree gives no sign that it changed, and it does change while it is
// stitched (a clone puts a copy of its source, with command groups of its own, into the
// tree and takes it out again). So the index is built once when the scope opens and only
// answers where its answer is the one a fresh walk would give:
//  - only for elements of the scope's own document that were in the tree when it was
//    built. Every other element - a clone's temporary copy, a node created later, a node of
//    another document, which may even sit at an address an earlier document used - is
//    answered by the walk. The copies' connectors link to the copies, so they are found.
//  - a connector it remembers counts only while it is still in the tree (find_commands
//    checks its links again), so removed connectors and links moved away are never handed
//    out.
//  - code that adds a connector says so (add_group, Command::clone): from then on the
//    questions about the link it carries go to the walk (all questions, when the object
//    has no id yet and the link is not known).
//  - a clone's temporary copy is announced (copy_added): its elements are answered from
//    the index too, since every document with clones puts a copy of each source into the
//    tree, and walking the whole tree once per copied element made clones cost copies x
//    document size. The connectors inside the copy were written straight into the tree, so
//    the links they carry to anything but an element the index knows go to the walk.
// What it does not see: a link written straight into the tree, while the scope is open, so
// that it points at an element the index knows. The one place that happens is a clone's
// copy of a connector whose other end lies outside the cloned source: it keeps pointing at
// the original element, which the walk would credit with the copy's command for as long as
// the copy stands; the index leaves the temporary copy out.
// Scopes are per thread (a thread without one walks the document) and nest.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/document.h"

namespace korvanell {

class CommandIndexScope {
public:
    // Walks the document once. A null document opens a scope that answers nothing.
    explicit CommandIndexScope(const host::Document* document);
    ~CommandIndexScope();
    CommandIndexScope(const CommandIndexScope&) = delete;
    CommandIndexScope& operator=(const CommandIndexScope&) = delete;

    // The connectors in the tree whose inkscape:connection-start or -end was `link` when the
    // index was built, in document order; the caller checks the links again. Absent when no
    // open scope of this thread can answer for `node`: then the caller walks the document.
    static std::optional<std::vector<host::Node>> connectors_linking(const host::Node& node, std::string_view link);

    // A connector carrying `link` ("#id") at one of its ends was added to the document.
    static void connector_added(const host::Document& document, std::string_view link);
    // A connector linking to `object` is about to be added.
    static void command_added_for(const host::Node& object);
    // `copy`, a clone's copy of its source with the links of its connectors already moved to
    // the copied elements, now stands in the tree.
    static void copy_added(const host::Node& copy);

private:
    const host::Document* document_;
    CommandIndexScope* outer_;
    // Every question goes to the walk.
    bool stale_ = false;
    // Links of connectors added after the index was built.
    std::unordered_set<std::string, host::TransparentStringHash, std::equal_to<>> added_links_;
    // Every element in the tree when the index was built.
    std::unordered_set<host::Node> known_;
    // The elements of clones' copies announced since.
    std::unordered_set<host::Node> copied_;
    // Link text ("#id") -> connectors carrying it at either end, in document order.
    std::unordered_map<std::string, std::vector<host::Node>, host::TransparentStringHash, std::equal_to<>> linked_;
};

}  // namespace korvanell
