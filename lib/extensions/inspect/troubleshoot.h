#pragma once

// Shows where the design has problems: every validation error, warning and object-type
// warning of the selection (or of the whole document) gets a pointer with a caption in a
// layer that is never stitched, sorted by kind and problem, with a panel beside the page
// that explains each problem and how to solve it.

#include <string>
#include <vector>

#include "host/document.h"
#include "lib/elements/validation.h"
#include "lib/extensions/base.h"

namespace korvanell {

class Troubleshoot : public KorvanellExtension {
public:
    Troubleshoot();
    void effect() override;

    // The three kinds of problem in the order the layer and the panel show them.
    enum Category { ERRORS, WARNINGS, TYPE_WARNINGS };

private:
    void insert_pointer(Category category, const ValidationMessage& problem);
    void add_descriptions();

    host::Node layer_;
    host::Node category_groups_[3];
    // The texts of a kind of problem, for the panel.
    struct Kind {
        std::string name;
        std::string description;
        std::vector<std::string> steps_to_solve;
    };
    // Each kind of problem once per category, in the order first met.
    std::vector<Kind> kinds_[3];
};

}  // namespace korvanell
