#pragma once

// Problems an element reports about its object. A kind of message carries fixed texts
// (title, explanation, steps to solve) that can be read without an instance; an instance
// adds where the problem lies and an optional label.
//
// Three families: errors stop the element from being stitched, warnings do not, and
// object-type warnings report objects that are never stitched. Object-type warnings are
// deliberately not warnings: code that wants both must ask for both.
//
// A kind is declared with KORVANELL_VALIDATION_KIND inside a class derived from one of the
// families; its texts are static functions, so they are translated when read.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/utils/geometry.h"
#include "toolkit/point.h"

namespace korvanell {

using toolkit::Point;

class ValidationMessage {
public:
    // A point geometry (its x and y) or a pair of coordinates.
    explicit ValidationMessage(const Point& position, std::string label = {});
    ValidationMessage(double x, double y, std::string label = {});
    // Throws std::invalid_argument for anything but a non-empty point.
    explicit ValidationMessage(const Geometry& point, std::string label = {});
    virtual ~ValidationMessage() = default;

    Point position;
    std::string label;

    // The texts of the message's kind; the base has none.
    virtual std::optional<std::string> name() const { return std::nullopt; }
    virtual std::optional<std::string> description() const { return std::nullopt; }
    virtual std::vector<std::string> steps_to_solve() const { return {}; }

    // The pointer title of the troubleshooting tool: the name, then " (label)" when there
    // is a label.
    std::string title() const;
};

class ValidationError : public ValidationMessage {
public:
    using ValidationMessage::ValidationMessage;
};

// An error that says the element needs what this build cannot stitch yet (capabilities.h).
// The stitching pipeline reports it, naming the element, and sews the design without the
// element, where any other error stops the run. An instance's label names the missing
// method when there is one.
class NotAvailableError : public ValidationError {
public:
    using ValidationError::ValidationError;
};

class ValidationWarning : public ValidationMessage {
public:
    using ValidationMessage::ValidationMessage;
};

class ObjectTypeWarning : public ValidationMessage {
public:
    using ValidationMessage::ValidationMessage;
};

using ValidationMessagePtr = std::shared_ptr<const ValidationMessage>;
using ValidationErrorPtr = std::shared_ptr<const ValidationError>;

// Declares the static texts of a message kind and the overrides that return them. The
// class defines `static std::string kind_name()`, `kind_description()` and
// `kind_steps_to_solve()` itself.
#define KORVANELL_VALIDATION_KIND(Family)                                                  \
public:                                                                                    \
    using Family::Family;                                                                  \
    static std::string kind_name();                                                        \
    static std::string kind_description();                                                 \
    static std::vector<std::string> kind_steps_to_solve();                                 \
    std::optional<std::string> name() const override { return kind_name(); }               \
    std::optional<std::string> description() const override { return kind_description(); } \
    std::vector<std::string> steps_to_solve() const override { return kind_steps_to_solve(); }

}  // namespace korvanell
