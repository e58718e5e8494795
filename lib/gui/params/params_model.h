#pragma once

// The parameter dialog without any window: which element kinds a node offers, the distinct
// values of each parameter over the chosen nodes, the cutting of a kind's parameters into
// tabs, the relations between tabs (a kind's parent tab and its dependent tabs, the pair of
// stroke and satin-column tabs), the order of the tabs, and the state every tab keeps (which
// parameters count as changed, what it writes into its nodes, what it stores in a preset).
//
// A tab's widgets live in its window class, which derives from TabState and answers the few
// questions the state asks of its inputs. Tests derive a plain class instead.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/document.h"
#include "lib/classification/embroidery_classes.h"
#include "lib/elements/element.h"

namespace korvanell::gui {

class DocumentLock;

using json = nlohmann::ordered_json;

// One parameter of a tab with the distinct values its elements give for it.
struct ParamEntry {
    ParamPtr param;
    std::vector<json> values;
};

// The distinct values of the parameter over the elements, in the order first met: toggles
// and booleans read as booleans (a missing attribute without default gives nothing), every
// other type as the attribute's text or the record's default.
std::vector<json> distinct_values(const Param& param, const std::vector<ElementPtr>& elements);

// A value as a check box takes it: booleans as they are, numbers true unless 0, texts as an
// element reads a boolean attribute ("true", "yes", "1", ... in any case), nothing as false.
bool boolean_value(const json& value);

// A value as a text field shows it: texts as they are, numbers in the system's number text,
// booleans "True"/"False", nothing as "".
std::string value_text(const json& value);

// Sorted by (group, sort_index), a missing group counting as "", ties keeping their order.
std::vector<ParamEntry> sort_params(std::vector<ParamEntry> entries);
// Runs of equal group of a sorted list.
std::vector<std::vector<ParamEntry>> group_params(const std::vector<ParamEntry>& sorted);

// The one value a text field or check box starts with, or nothing when the elements
// disagree (several distinct values) or give none.
std::optional<json> single_value(const ParamEntry& entry);

// Whether a tab's write skips the node: the values turn `satin_column` on, but the element
// is one thin line (a single subpath narrower than 0.3 mm), which cannot be a satin.
bool skips_element(const EmbroideryElement& element, const json& values);

// A whole number drawn uniformly below 100000000 from the secure random source, as text.
std::string new_random_seed();

// Raised by create_tabs when no node offers any element kind. It carries no text.
struct NoValidObjects {};

// The state of one tab. The window class supplies the inputs; everything that decides
// what is written, saved and switched lives here.
class TabState {
public:
    TabState(std::string name, std::vector<ParamEntry> params, std::vector<ElementPtr> elements,
             std::shared_ptr<DocumentLock> lock = nullptr);
    virtual ~TabState() = default;
    TabState(const TabState&) = delete;
    TabState& operator=(const TabState&) = delete;

    const std::string& name() const { return name_; }
    // The tab's first toggle record, taken out of the rows.
    const std::optional<ParamEntry>& toggle() const { return toggle_; }
    // The other records in display order.
    const std::vector<ParamEntry>& rows() const { return rows_; }
    const std::vector<ElementPtr>& elements() const { return elements_; }
    const ParamEntry* entry(std::string_view name) const;

    // Whether the toggle starts checked: any distinct value true, negated for an inverse
    // toggle. A tab without toggle counts as checked.
    bool initial_toggle_checked() const;

    // ---- relations
    void pair(TabState& other);
    void add_dependent_tab(TabState& tab);
    void set_parent_tab(TabState& tab);
    TabState* parent_tab = nullptr;
    std::vector<TabState*> dependent_tabs;
    TabState* paired_tab = nullptr;

    // The text at the top of the page.
    std::string description() const;

    // ---- changes
    // The hook the dialog sets; called with the tab after every change that alters values.
    void on_change(std::function<void(TabState&)> hook) { on_change_hook_ = std::move(hook); }
    // Marks the parameter changed (and what makes it usable or visible), writes the tab's
    // values into its nodes and calls the change hook.
    void param_changed(const std::string& name);
    bool is_changed(const std::string& name) const { return changed_.contains(name); }
    const std::set<std::string>& changed() const { return changed_; }

    // The values to write: the toggle when changed, then, while the tab is on, every changed
    // input that is usable, in display order.
    json get_values() const;
    // Writes them into every element's node that the skip rule lets through, under the
    // dialog's document lock.
    void apply();
    void save_preset(json& preset) const;
    void load_preset(const json& preset);

    // ---- switching
    // The toggle's state (the check box as shown).
    virtual bool enabled() const = 0;
    // Applies the toggle state to the rows, then tells the paired tab (unless it asked) and
    // the dependent tabs.
    void update_toggle_state(bool from_pair = false);
    void pair_changed(bool other_enabled);
    void dependent_enable(bool parent_enabled);

    // Calls the change hook.
    void changed_hook();

protected:
    // What the window does for the state.
    virtual void set_toggle_checked(bool checked) = 0;
    virtual void set_toggle_clickable(bool clickable) = 0;
    virtual void enable_rows(bool enable) = 0;
    // The current value of an input (not the toggle), as written.
    virtual json input_value(const std::string& name) const = 0;
    // Whether an input is enabled and shown.
    virtual bool input_usable(const std::string& name) const = 0;
    // Puts a loaded value into an input (the toggle's value arrives as the check box shows it).
    virtual void load_input(const std::string& name, const json& value) = 0;
    // Shows the mark of a changed parameter.
    virtual void show_changed(const std::string& /*name*/) {}
    // After a preset was loaded: enabling by check boxes, choice rows, layout.
    virtual void after_load() {}

    // Runs a write into the nodes under the dialog's document lock (directly without one).
    void with_document(const std::function<void()>& write);
    // Marks without writing; also what makes the parameter usable or visible.
    void mark_changed(const std::string& name);
    // Sets the toggle as a relation demands: checked state, changed and written.
    void set_toggle_state(bool checked);

private:
    std::string name_;
    std::optional<ParamEntry> toggle_;
    std::vector<ParamEntry> rows_;
    std::vector<ElementPtr> elements_;
    std::shared_ptr<DocumentLock> lock_;
    std::set<std::string> changed_;
    std::function<void(TabState&)> on_change_hook_;
};

// Builds the tab of one run of parameters of a kind.
using TabFactory = std::function<TabState*(ElementClass kind, const std::string& name, std::vector<ParamEntry> params,
                                           const std::vector<ElementPtr>& elements)>;

// All tabs of the nodes in display order: grouped per kind, parents assigned, stroke and
// satin paired, sorted. Throws NoValidObjects when no node offers a kind.
std::vector<TabState*> create_tabs(const std::vector<host::Node>& nodes, const TabFactory& make_tab);

// Steps of create_tabs, for the tests.
void pair_tabs(const std::vector<TabState*>& tabs);
void sort_tabs(std::vector<TabState*>& tabs);

// The tabs whose values a preset of the selected tab holds: its family's parent, the
// parent's paired tab and that tab's dependents, then the parent's own dependents.
std::vector<TabState*> preset_family(TabState& selected);

}  // namespace korvanell::gui
