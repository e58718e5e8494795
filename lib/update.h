#pragma once

// Document version migration: documents written by older versions of the program are
// brought up to the current document version by rewriting parameter attributes and
// command symbols, one version step at a time.

#include <functional>
#include <optional>
#include <vector>

#include "host/document.h"

namespace korvanell {

inline constexpr int KORVANELL_SVG_VERSION = 4;

// Asks the user whether an unversioned document with embroidery content should be
// updated; returns true when the user declined (cancelled or closed the question).
using UpdateQuestion = std::function<bool()>;

// Replaces the question (windowed front ends install theirs; tests install a stub) and
// returns the previous one. An empty function restores the default, which asks nobody
// and answers "update": a run without a window has no one to decline.
UpdateQuestion set_update_question(UpdateQuestion question);

// The stored version (0 when missing or not a whole number).
int stored_svg_version(const host::Node& root);

// Brings the document up to the current version and stamps it. With `nodes`, only those
// nodes are migrated, in the given order; otherwise every stitchable shape is.
void update_korvanell_document(host::Document& document,
                               const std::optional<std::vector<host::Node>>& nodes = std::nullopt,
                               bool warn_unversioned = true);

// Runs the version steps after `from_version` up to `to_version` on one node. All steps
// read the node through one memoising parameter reader, so a later step sees what an
// earlier step read, not what it wrote, when it asks for the same parameter the same way.
void update_legacy_params(const host::Node& root, const host::Node& node, int from_version, int to_version);

}  // namespace korvanell
