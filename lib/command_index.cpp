/*
 * Keeps a per-thread chain of open scopes and answers connector lookups from the maps a scope
 * filled when it opened. The constructor walks its document and then makes itself the innermost
 * scope, and the destructor takes it off again. A lookup is settled by the nearest scope of the
 * node's document, while added connectors and copies are recorded in each open scope of that
 * document, so an outer scope still answers rightly after an inner one closes.
 */
#include "lib/command_index.h"

#include <cassert>

#include "lib/svg/tags.h"

namespace korvanell {

namespace {

// The innermost open scope of this thread; each scope links to the one it opened inside.
thread_local CommandIndexScope* innermost_scope = nullptr;

}  // namespace

CommandIndexScope::CommandIndexScope(const host::Document* document) : document_(document), outer_(innermost_scope) {
    if (document_) {
        document_->root().walk([this](host::Node n) {
            known_.insert(n);
            const std::optional<std::string> start = n.get(CONNECTION_START);
            const std::optional<std::string> end = n.get(CONNECTION_END);
            if (start) linked_[*start].push_back(n);
            // A connector with the same link at both ends is listed once; a second entry would
            // hand the caller the same command twice.
            if (end && end != start) linked_[*end].push_back(n);
            return true;
        });
    }
    // Only once nothing can throw: a scope whose constructor failed is never unlinked.
    innermost_scope = this;
}

CommandIndexScope::~CommandIndexScope() {
    // Scopes must close in the reverse order of opening, on the thread that opened them, or outer_
    // would restore the wrong chain.
    assert(innermost_scope == this);
    innermost_scope = outer_;
}

std::optional<std::vector<host::Node>> CommandIndexScope::connectors_linking(const host::Node& node,
                                                                             std::string_view link) {
    if (!node) return std::nullopt;
    const host::Document* document = &node.document();
    for (const CommandIndexScope* scope = innermost_scope; scope; scope = scope->outer_) {
        if (scope->document_ != document) continue;
        const bool answerable = scope->known_.contains(node) || scope->copied_.contains(node);
        // The nearest scope of this document decides alone: when it cannot vouch for the answer,
        // outer scopes are not tried.
        if (scope->stale_ || !answerable || scope->added_links_.contains(link)) return std::nullopt;
        std::vector<host::Node> found;
        if (const auto it = scope->linked_.find(link); it != scope->linked_.end()) {
            for (const host::Node& connector : it->second)
                if (connector.is_attached()) found.push_back(connector);
        }
        // May be empty, which is a real answer (nothing links here) and spares the caller the walk
        // that nullopt asks for.
        return found;
    }
    return std::nullopt;
}

void CommandIndexScope::connector_added(const host::Document& document, std::string_view link) {
    for (CommandIndexScope* scope = innermost_scope; scope; scope = scope->outer_)
        if (scope->document_ == &document) scope->added_links_.emplace(link);
}

void CommandIndexScope::command_added_for(const host::Node& object) {
    if (!object) return;
    const host::Document& document = object.document();
    if (const std::optional<std::string> id = object.id()) {
        connector_added(document, "#" + *id);
        return;
    }
    // The link will name an id the object does not have yet.
    for (CommandIndexScope* scope = innermost_scope; scope; scope = scope->outer_)
        if (scope->document_ == &document) scope->stale_ = true;
}

void CommandIndexScope::copy_added(const host::Node& copy) {
    if (!copy) return;
    const host::Document& document = copy.document();
    for (CommandIndexScope* scope = innermost_scope; scope; scope = scope->outer_) {
        if (scope->document_ != &document) continue;
        for (const host::Node& n : copy.self_and_descendants()) {
            scope->copied_.insert(n);
            for (std::string_view attribute : {CONNECTION_START, CONNECTION_END}) {
                const std::optional<std::string> link = n.get(attribute);
                if (!link) continue;
                const host::Node target = link->starts_with('#')
                                              ? document.get_element_by_id(std::string_view(*link).substr(1))
                                              : host::Node();
                // A link between two copied elements resolves to a target outside known_, and
                // linked_ has no entry for it, so it must go to the walk.
                if (!target || !scope->known_.contains(target)) scope->added_links_.insert(*link);
            }
        }
    }
}

}  // namespace korvanell
