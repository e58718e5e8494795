#pragma once

// The tartan designer's document work: rebuilding the tartan of the outlines for the chosen
// output, and the live preview's stitches. The preview never touches the user's document: it
// works on a copy of its own, on which each render first lays the record and the outlines'
// parameters as the window last wrote them, so that the window's thread alone edits the real
// document.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/document.h"
#include "lib/elements/element.h"
#include "lib/stitch_plan/stitch_group.h"
#include "lib/tartan/utils.h"

namespace korvanell::tartan {

// The outlines rebuilt for the record's output: "svg" draws each into its tartan group (a new
// one, or its own emptied); any other output takes each out of its tartan group and shows it.
// Checks the stop flag before each outline. Throws KorvanellException for a record the drawing
// cannot read.
void update_tartan(const std::vector<host::Node>& outlines, const Settings& settings);

// The attributes of the korvanell namespace of a node, in document order.
using Attributes = std::vector<std::pair<std::string, std::string>>;
Attributes korvanell_attributes(const host::Node& node);

// What one render needs of the window: the record, and per outline (in the order of the
// outlines) its korvanell attributes.
struct PreviewSnapshot {
    Settings settings;
    std::vector<Attributes> outline_attributes;
};
PreviewSnapshot take_snapshot(const Settings& settings, const std::vector<host::Node>& outlines);

// How the preview's shapes become elements: classification (lib/classification/nodes), which
// builds every kind and so lies above this module; the caller hands it down.
using NodesElements = std::vector<ElementPtr> (*)(const std::vector<host::Node>& nodes);

class PreviewDocument {
public:
    // A copy of `document` with the places of `outlines` in it; made on the thread that owns
    // the document.
    PreviewDocument(host::Document& document, const std::vector<host::Node>& outlines, NodesElements nodes_elements);
    PreviewDocument(const PreviewDocument&) = delete;
    PreviewDocument& operator=(const PreviewDocument&) = delete;

    // The stitch groups of the snapshot on the copy, in order. With the output "svg" the
    // tartan is drawn and the drawn shapes are stitched, a shape that fails left out; with any
    // other output the outlines are stitched as tartan fills, and a failing outline's message
    // goes to `warn` (its own text for a KorvanellException, the error report otherwise)
    // while the next is stitched all the same. A stop request (ExitThread) and a requested
    // end of the process pass through.
    using Warn = std::function<void(const std::string&)>;
    std::vector<StitchGroup> render(const PreviewSnapshot& snapshot, const Warn& warn);

    host::Document& document() { return *copy_; }
    const std::vector<host::Node>& outlines() const { return outlines_; }

private:
    std::unique_ptr<host::Document> copy_;
    std::vector<host::Node> outlines_;
    NodesElements nodes_elements_;
};

}  // namespace korvanell::tartan
