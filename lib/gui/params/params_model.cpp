/*
 * Turns a set of nodes into related, ordered tabs and decides what a tab writes back into its
 * elements. create_tabs() gathers elements by kind, reads their distinct values, cuts the sorted
 * records into runs and hands one run at a time to the factory; relations follow, then the sort.
 * Later a change passes through param_changed(): mark it, collect values through the virtual input
 * functions, write them under the shared lock, call the hook. Switching a tab spreads through
 * update_toggle_state() to its pair and dependents, which may write their own toggles in turn.
 */
#include "lib/gui/params/params_model.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "lib/debug/debug.h"
#include "lib/gui/simulator/simulator_renderer.h"
#include "lib/i18n.h"
#include "lib/svg/units.h"
#include "lib/utils/string.h"
#include "toolkit/number_text.h"
#include "toolkit/text.h"

namespace korvanell::gui {

namespace {

bool is_boolean_type(const Param& param) { return param.type == "toggle" || param.type == "boolean"; }

std::string group_of(const ParamEntry& entry) { return entry.param->group.value_or(""); }

}  // namespace

// ---- values

bool boolean_value(const json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) return is_true_text(value.get<std::string>());
    return false;
}

std::vector<json> distinct_values(const Param& param, const std::vector<ElementPtr>& elements) {
    std::vector<json> values;
    const auto add = [&](json value) {
        if (std::ranges::find(values, value) == values.end()) values.push_back(std::move(value));
    };
    for (const ElementPtr& element : elements) {
        if (is_boolean_type(param)) {
            // A table may declare the default as text ("false"): it reads as the attribute would.
            const std::optional<bool> value =
                param.default_value.is_null()
                    ? element->get_boolean_param(param.name)
                    : element->get_boolean_param(param.name, boolean_value(param.default_value));
            if (value) add(*value);
        } else if (std::optional<std::string> text = element->get_param(param.name)) {
            add(*text);
        } else {
            // Without a default an element lacking the attribute still contributes a value: "3" on
            // one element and nothing on another give {"3", ""}, which counts as differing.
            add(param.default_value.is_null() ? json("") : param.default_value);
        }
    }
    return values;
}

std::string value_text(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_number_integer()) return value.dump();
    if (value.is_number()) return toolkit::shortest_text(value.get<double>());
    return "";
}

std::vector<ParamEntry> sort_params(std::vector<ParamEntry> entries) {
    std::ranges::stable_sort(entries, [](const ParamEntry& a, const ParamEntry& b) {
        const std::string ga = group_of(a), gb = group_of(b);
        if (ga != gb) return ga < gb;
        return a.param->sort_index < b.param->sort_index;
    });
    return entries;
}

std::vector<std::vector<ParamEntry>> group_params(const std::vector<ParamEntry>& sorted) {
    std::vector<std::vector<ParamEntry>> runs;
    for (const ParamEntry& entry : sorted) {
        // Compares with the latest run, so the input must be sorted: groups "", "", "A", "B" give
        // runs of 2, 1 and 1, while "A", "B", "A" would give two separate runs for "A".
        if (runs.empty() || group_of(runs.back().front()) != group_of(entry)) runs.emplace_back();
        runs.back().push_back(entry);
    }
    return runs;
}

std::optional<json> single_value(const ParamEntry& entry) {
    if (entry.values.size() != 1) return std::nullopt;
    return entry.values.front();
}

bool skips_element(const EmbroideryElement& element, const json& values) {
    // Values that lack satin_column or turn it off let the element through. The width is compared
    // in pixels, hence the conversion below; a stroke of exactly 0.3 mm is not skipped.
    const auto satin = values.find("satin_column");
    if (satin == values.end() || !boolean_value(*satin)) return false;
    return element.paths().size() == 1 && element.stroke_width() < 0.3 * PIXELS_PER_MM;
}

std::string new_random_seed() {
    constexpr std::uint32_t bound = 100000000;
    // Values at or above the largest multiple of the bound are drawn again, so that every
    // seed is equally likely.
    constexpr std::uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        std::uint32_t value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
            throw std::runtime_error("the secure random source failed");
        }
        // The limit works out as 4200000000, so each seed has exactly 42 raw values behind it. A
        // draw of 4200000005 is rejected; 1234567890 gives "34567890". Small results are not
        // padded with zeros.
        if (value < limit) return std::to_string(value % bound);
    }
}

// ---- TabState

TabState::TabState(std::string name, std::vector<ParamEntry> params, std::vector<ElementPtr> elements,
                   std::shared_ptr<DocumentLock> lock)
    : name_(std::move(name)), elements_(std::move(elements)), lock_(std::move(lock)) {
    // The first toggle record is moved out to switch the whole tab; a second one would stay among
    // the rows. Neither container changes after this, so pointers from entry() stay valid for the
    // tab's life.
    for (ParamEntry& entry : params) {
        if (!toggle_ && entry.param->type == "toggle") {
            toggle_ = std::move(entry);
        } else {
            rows_.push_back(std::move(entry));
        }
    }
}

const ParamEntry* TabState::entry(std::string_view name) const {
    if (toggle_ && toggle_->param->name == name) return &*toggle_;
    for (const ParamEntry& row : rows_) {
        if (row.param->name == name) return &row;
    }
    return nullptr;
}

bool TabState::initial_toggle_checked() const {
    if (!toggle_) return true;
    // One true value decides for differing elements: {false, true} starts a plain toggle checked
    // and an inverse one unchecked. With no values it is the other way round.
    const bool any_true = std::ranges::any_of(toggle_->values, [](const json& v) { return boolean_value(v); });
    return toggle_->param->inverse ? !any_true : any_true;
}

void TabState::pair(TabState& other) { paired_tab = &other; }

void TabState::add_dependent_tab(TabState& tab) { dependent_tabs.push_back(&tab); }

void TabState::set_parent_tab(TabState& tab) { parent_tab = &tab; }

std::string TabState::description() const {
    const std::size_t count = elements_.size();
    std::string text = count == 1 ? _("These settings will be applied to 1 object.")
                                  : toolkit::replace_all(_("These settings will be applied to %d objects."), "%d",
                                                         std::to_string(count));
    const auto bullet = [&](const std::string& line) { text += "\n \u2022 " + line; };
    if (std::ranges::any_of(rows_, [](const ParamEntry& row) { return row.values.size() > 1; })) {
        bullet(
            _("Some settings had different values across objects.  Select a value from the dropdown or enter a new "
              "one."));
    }
    if (dependent_tabs.size() == 1) {
        bullet(_("Disabling this tab will disable the following tab."));
    } else if (dependent_tabs.size() > 1) {
        bullet(toolkit::replace_all(_("Disabling this tab will disable the following %d tabs."), "%d",
                                    std::to_string(dependent_tabs.size())));
    }
    if (paired_tab) {
        bullet(toolkit::replace_all(_("Enabling this tab will disable %s and vice-versa."), "%s", paired_tab->name()));
    }
    return text;
}

void TabState::mark_changed(const std::string& name) {
    // Names without a record in this tab are ignored. Inserting before following the links ends
    // the recursion when parameters refer to each other. Example: if row A enables B and choice C
    // shows row A, changing B marks B, then A, then C.
    if (!entry(name)) return;
    const bool first = changed_.insert(name).second;
    show_changed(name);
    if (!first) return;
    const ParamEntry& changed_entry = *entry(name);
    const auto& select_items = changed_entry.param->select_items;
    std::string items_text;
    if (select_items) {
        for (const auto& [choice, value] : *select_items) items_text += "(" + choice + ", " + value + ") ";
    }
    debug().log("changed: %s select_items: %s", name, items_text.empty() ? "None" : items_text);

    // What switches this parameter on is saved with it.
    const auto mark_enablers = [&](const ParamEntry& other) {
        const auto& enables = other.param->enables;
        if (enables && std::ranges::find(*enables, name) != enables->end()) mark_changed(other.param->name);
    };
    if (toggle_) mark_enablers(*toggle_);
    for (const ParamEntry& row : rows_) mark_enablers(row);
    // And the choice that shows its row.
    if (select_items) {
        for (const auto& [choice, value] : *select_items) {
            debug().log("changed: %s", choice);
            mark_changed(choice);
        }
    }
}

void TabState::param_changed(const std::string& name) {
    // The write comes before the hook, because the hook may start a render that reads the nodes.
    // apply() sends the tab's whole set of changed values, not just this one.
    mark_changed(name);
    apply();
    changed_hook();
}

void TabState::changed_hook() {
    if (on_change_hook_) on_change_hook_(*this);
}

json TabState::get_values() const {
    json values = json::object();
    // An inverse toggle is stored negated: checked is stored as false. It is added even when the
    // tab is off, since that is how the nodes learn of the switching off.
    if (toggle_ && changed_.contains(toggle_->param->name)) {
        values[toggle_->param->name] = toggle_->param->inverse ? !enabled() : enabled();
    }
    if (!enabled()) return values;
    for (const ParamEntry& row : rows_) {
        const std::string& name = row.param->name;
        // A changed row that is disabled or hidden keeps its mark but is left out; it comes back
        // into the result once it is usable again.
        if (changed_.contains(name) && input_usable(name)) values[name] = input_value(name);
    }
    return values;
}

void TabState::apply() {
    const json values = get_values();
    if (values.empty()) return;
    const auto write = [&] {
        for (const ElementPtr& element : elements_) {
            // This passes over the element for the whole set of values, not just for satin_column.
            if (skips_element(*element, values)) continue;
            for (const auto& [name, value] : values.items()) {
                if (value.is_boolean()) {
                    element->set_param(name, value.get<bool>());
                } else if (value.is_number_integer()) {
                    element->set_param(name, value.get<long long>());
                } else if (value.is_number()) {
                    element->set_param(name, value.get<double>());
                } else {
                    element->set_param(name, value_text(value));
                }
            }
        }
    };
    with_document(write);
}

void TabState::with_document(const std::function<void()>& write) {
    if (lock_) {
        lock_->with([&](host::Document&) { write(); });
    } else {
        write();
    }
}

void TabState::save_preset(json& preset) const { preset[name_] = get_values(); }

void TabState::load_preset(const json& preset) {
    const auto stored = preset.find(name_);
    if (stored != preset.end() && stored->is_object()) {
        for (const auto& [name, value] : stored->items()) {
            const ParamEntry* known = entry(name);
            if (!known) continue;
            json shown = value;
            // The inverse toggle shows the opposite of what it stores.
            if (toggle_ && name == toggle_->param->name && toggle_->param->inverse && value.is_boolean()) {
                shown = !value.get<bool>();
            }
            load_input(name, shown);
            // Marked directly instead of through mark_changed(), so enablers and choices are not
            // marked along. No apply() follows here; a caller that needs the values in the nodes
            // must call it.
            changed_.insert(name);
            show_changed(name);
        }
    }
    // Has to follow the loop, because enabled() reads the check box the loop may just have set.
    // after_load() comes last, since switching the rows on may enable inputs that a check box
    // should keep off.
    update_toggle_state();
    after_load();
}

void TabState::set_toggle_state(bool checked) {
    // The check box goes first: param_changed() collects through enabled(), which would otherwise
    // still give the old state.
    set_toggle_checked(checked);
    if (toggle_) param_changed(toggle_->param->name);
}

void TabState::update_toggle_state(bool from_pair) {
    const bool on = enabled();
    enable_rows(on);
    // The flag breaks the circle: a tab switched by its pair does not ask back. Dependents are
    // told in both cases, so a switch made by the pair reaches them too.
    if (!from_pair && paired_tab) paired_tab->pair_changed(on);
    for (TabState* dependent : dependent_tabs) dependent->dependent_enable(on);
}

void TabState::pair_changed(bool other_enabled) {
    // The two tabs must end up opposite. If the other came on while this one is on, true != false
    // holds and this one goes off; if it is already off, nothing is switched and just the hook
    // runs.
    if (enabled() != !other_enabled) {
        set_toggle_state(!other_enabled);
        update_toggle_state(true);
    }
    changed_hook();
}

void TabState::dependent_enable(bool parent_enabled) {
    if (parent_enabled) {
        // A parent coming on merely gives the check box back; the dependent is not checked again
        // by itself. When the parent goes off, the branch below also records the dependent's
        // unchecked toggle as a change and writes it.
        set_toggle_clickable(true);
    } else {
        set_toggle_state(false);
        set_toggle_clickable(false);
        update_toggle_state();
    }
    changed_hook();
}

// ---- the dialog's tabs

void pair_tabs(const std::vector<TabState*>& tabs) {
    for (TabState* tab : tabs) {
        // Starts from an inverse toggle and looks for another tab whose toggle has the same
        // parameter name. Both directions are set, as pair() links one side.
        if (!tab->toggle() || !tab->toggle()->param->inverse) continue;
        for (TabState* other : tabs) {
            if (other == tab || !other->toggle()) continue;
            if (other->toggle()->param->name != tab->toggle()->param->name) continue;
            tab->pair(*other);
            other->pair(*tab);
        }
    }
}

void sort_tabs(std::vector<TabState*>& tabs) {
    // Descending by (parent checked, parent name, is parent); stable, so the dependents of a
    // family keep their group order.
    const auto key = [](const TabState* tab) {
        // A dependent takes its parent's state and name, so it lands behind the parent, whose
        // third part is true. With families A and B checked and C unchecked, the order is B, A, C.
        const TabState* parent = tab->parent_tab ? tab->parent_tab : tab;
        return std::tuple(parent->enabled(), parent->name(), tab->parent_tab == nullptr);
    };
    std::ranges::stable_sort(tabs, [&](const TabState* a, const TabState* b) { return key(a) > key(b); });
}

std::vector<TabState*> create_tabs(const std::vector<host::Node>& nodes, const TabFactory& make_tab) {
    // Elements by kind, each kind's list in document order.
    std::map<ElementClass, std::vector<ElementPtr>> by_class;
    for (const host::Node& node : nodes) {
        for (ElementClass kind : embroidery_classes(node)) by_class[kind].push_back(make_element(kind, node));
    }
    if (by_class.empty()) throw NoValidObjects{};

    std::vector<TabState*> tabs;
    for (ElementClass kind : ALL_ELEMENT_CLASSES) {
        const auto found = by_class.find(kind);
        if (found == by_class.end()) continue;
        const std::vector<ElementPtr>& elements = found->second;

        std::vector<ParamEntry> entries;
        for (const ParamDeclaration& declaration : class_params(kind)) {
            entries.push_back({declaration.param, distinct_values(*declaration.param, elements)});
        }
        TabState* parent = nullptr;
        std::vector<TabState*> dependents;
        for (std::vector<ParamEntry>& run : group_params(sort_params(std::move(entries)))) {
            const std::optional<std::string>& group = run.front().param->group;
            const std::string name =
                group ? *group : make_element(kind, elements.front()->node)->element_name().value_or("");
            TabState* tab = make_tab(kind, name, std::move(run), elements);
            tabs.push_back(tab);
            if (group) {
                dependents.push_back(tab);
            } else {
                parent = tab;
            }
        }
        // A kind without an ungrouped run has no parent, and its tabs then stand as separate
        // families.
        if (parent) {
            for (TabState* dependent : dependents) {
                parent->add_dependent_tab(*dependent);
                dependent->set_parent_tab(*parent);
            }
        }
    }
    // Sorting must wait until parent_tab is set and the tabs can answer enabled(), since its key
    // uses both.
    pair_tabs(tabs);
    sort_tabs(tabs);
    return tabs;
}

std::vector<TabState*> preset_family(TabState& selected) {
    // Climbing first gives a parent and its dependents the same list. If S has dependent S1 and is
    // paired with T, which has T1, selecting S1 gives S, T, T1, S1.
    TabState* parent = &selected;
    while (parent->parent_tab) parent = parent->parent_tab;
    std::vector<TabState*> family{parent};
    if (TabState* paired = parent->paired_tab) {
        family.push_back(paired);
        family.insert(family.end(), paired->dependent_tabs.begin(), paired->dependent_tabs.end());
    }
    family.insert(family.end(), parent->dependent_tabs.begin(), parent->dependent_tabs.end());
    return family;
}

}  // namespace korvanell::gui
