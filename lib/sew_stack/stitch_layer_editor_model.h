#pragma once

// What the stitch-layer property editor knows without its widgets. One editor edits one layer
// position across several stacks: the layers' settings are merged (values equal in every
// layer are shown, differing ones are left empty with a hint that lists them), and the values
// the user changed are kept as a snapshot that the GUI thread replaces at each change, so
// that a preview worker can copy them into the layers while the user goes on editing.

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/sew_stack/stitch_layer.h"

namespace korvanell {

class StitchLayerEditorModel {
public:
    using json = nlohmann::ordered_json;

    // The layers of one position, one per edited stack, all of one kind; throws
    // std::logic_error for layers of several kinds.
    explicit StitchLayerEditorModel(const std::vector<StitchLayer*>& layers);

    // Settings key -> hint text ("[ 2, 3 ]") and the most frequent value, for keys whose
    // layers differ.
    std::map<std::string, std::string> hints;
    std::map<std::string, json> initial_values;
    // The merged settings: the keys of the kind's defaults whose value every layer shares.
    json config = json::object();
    // The first layer kind's defaults.
    json defaults = json::object();
    std::string layer_id;

    json merge_config(const std::vector<StitchLayer*>& layers);

    // The common loaded value of a key, when the layers share one.
    const json* common_value(std::string_view key) const;
    const json* default_value(std::string_view key) const;

    // The values the user changed, as the GUI thread last recorded them (under a lock).
    void set_changes(json changes);
    json changes() const;
    // Copies the recorded changes into the layer's settings; other keys keep the layer's own
    // values, so differing values that the user did not touch stay as they were.
    void update_layer(StitchLayer& layer) const;

private:
    mutable std::mutex mutex_;
    json changes_ = json::object();
};

// The help page of a row: "<h2>", the label, "</h2>" and the help text with each line break,
// and each pair of line breaks, as one "<br/>"; empty for no row.
std::string format_help(std::string_view label, std::string_view help);

// A settings value in its plain text form, as hints list it.
std::string hint_text(const nlohmann::ordered_json& value);

}  // namespace korvanell
