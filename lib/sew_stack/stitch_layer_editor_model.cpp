/*
 * Merges the settings of several layers into one editable set and carries the user's changes back
 * to them. The constructor takes the id and defaults from the first layer, then `merge_config`
 * goes through the default keys: shared values stay in the merged settings, differing ones are
 * replaced by a hint and an initial value. Changes are kept apart from the merged settings under a
 * mutex, and `update_layer` applies a copy of them to one layer at a time.
 */
#include "lib/sew_stack/stitch_layer_editor_model.h"

#include <algorithm>

#include "host/json.h"

namespace korvanell {

using json = StitchLayerEditorModel::json;

StitchLayerEditorModel::StitchLayerEditorModel(const std::vector<StitchLayer*>& layers) {
    if (!layers.empty()) {
        layer_id = layers.front()->layer_id();
        if (const StitchLayerKind* kind = layers.front()->kind()) defaults = kind->defaults();
    }
    config = merge_config(layers);
}

json StitchLayerEditorModel::merge_config(const std::vector<StitchLayer*>& layers) {
    // Cleared first, so that a repeated merge keeps no hints for keys whose values now agree.
    hints.clear();
    initial_values.clear();
    if (layers.empty()) return json::object();
    const std::string id = layers.front()->layer_id();
    for (const StitchLayer* layer : layers) {
        // The ids are compared, since `kind()` is null for every unknown kind and could not tell
        // two of them apart.
        if (layer->layer_id() != id)
            throw std::logic_error("StitchLayerEditor: internal error: all layers must be of the same type!");
    }
    const StitchLayerKind* kind = layers.front()->kind();
    json merged = kind ? kind->defaults() : json::object();
    // The loop walks a copy because it erases keys from `merged`.
    const json keys = merged;
    for (const auto& [key, unused] : keys.items()) {
        // The distinct values in order of first appearance, with how many layers hold each.
        std::vector<std::pair<json, std::size_t>> distinct;
        for (const StitchLayer* layer : layers) {
            const json& data = layer->config.data();
            auto it = data.find(key);
            // A missing key counts as null, so it matches a layer that stores null.
            const json value = it == data.end() ? json() : *it;
            // JSON numbers compare by value, so 2 and 2.0 count as one; the form seen first is
            // kept.
            auto same = std::find_if(distinct.begin(), distinct.end(), [&](const auto& d) { return d.first == value; });
            if (same == distinct.end())
                distinct.emplace_back(value, 1);
            else
                ++same->second;
        }
        if (distinct.size() == 1) {
            merged[key] = distinct.front().first;
            continue;
        }
        // Most frequent first, with ties left in order of appearance: 3, 2, 2 gives the hint "[ 2,
        // 3 ]" and the initial value 2, while 3, 2 gives "[ 3, 2 ]" and 3.
        std::stable_sort(distinct.begin(), distinct.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        merged.erase(key);
        std::string hint = "[ ";
        for (std::size_t i = 0; i < distinct.size(); ++i) {
            if (i) hint += ", ";
            hint += hint_text(distinct[i].first);
        }
        hint += " ]";
        hints[key] = std::move(hint);
        initial_values[key] = distinct.front().first;
    }
    return merged;
}

const json* StitchLayerEditorModel::common_value(std::string_view key) const {
    // The pointer leads into `config` and holds only until that object is changed.
    auto it = config.find(key);
    return it == config.end() ? nullptr : &*it;
}

const json* StitchLayerEditorModel::default_value(std::string_view key) const {
    auto it = defaults.find(key);
    return it == defaults.end() ? nullptr : &*it;
}

void StitchLayerEditorModel::set_changes(json changes) {
    std::lock_guard lock(mutex_);
    changes_ = std::move(changes);
}

json StitchLayerEditorModel::changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

void StitchLayerEditorModel::update_layer(StitchLayer& layer) const {
    // One copy taken under the lock keeps the set consistent, and the lock is free again before
    // the layer is written.
    const json snapshot = changes();
    for (const auto& [key, value] : snapshot.items()) layer.config.set(key, value);
}

std::string format_help(std::string_view label, std::string_view help) {
    std::string out = "<h2>";
    out += label;
    out += "</h2>";
    for (std::size_t i = 0; i < help.size(); ++i) {
        if (help[i] == '\n') {
            out += "<br/>";
            // Skips the second break of a pair; three in a row therefore give two "<br/>".
            if (i + 1 < help.size() && help[i + 1] == '\n') ++i;
        } else {
            out += help[i];
        }
    }
    return out;
}

std::string hint_text(const json& value) {
    if (value.is_string()) return value.get<std::string>();
    // Handled before the JSON dump, which would write true, false and null instead.
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_null()) return "None";
    return host::json_dumps(value);
}

}  // namespace korvanell
