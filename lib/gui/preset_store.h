#pragma once

// The preset file of a suite of live-preview dialogs, without any window: one JSON object in
// the per-user folder whose member names are the preset names and whose values are the
// presets as their dialog produced them. The file is the only state: every operation reads it
// anew, so presets stored meanwhile by another dialog or run are seen.
//
//   PresetStore store(PresetStore::file_for(std::nullopt));   // presets.json
//   store.store("my satin", settings);
//   std::optional<json> preset = store.find("my satin");

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvanell::gui {

class PresetStore {
public:
    using json = nlohmann::ordered_json;

    explicit PresetStore(std::filesystem::path file) : file_(std::move(file)) {}

    // The suite's file in the per-user folder (created when missing): the suite name and
    // "_presets.json", or "presets.json" without a suite.
    static std::filesystem::path file_for(const std::optional<std::string>& suite_name);

    // Names of the form "__" + anything + "__" belong to the dialogs themselves ("__LAST__")
    // and are never listed.
    static bool is_hidden(std::string_view name);

    // Whether a stored preset counts as absent: an empty object, list or text, zero, false
    // or null.
    static bool is_empty(const json& preset);

    // The file's object. A missing, unreadable or malformed file, and valid JSON that is no
    // object, reads as no presets.
    json read() const;

    // Replaces the file whole with `presets` on one line, every character outside ASCII
    // escaped, through a temporary file and a rename: a failed write leaves the old file as
    // it was. Throws std::runtime_error naming the file and the reason.
    void write(const json& presets) const;

    // The names to list: hidden ones left out, sorted by character code.
    std::vector<std::string> listed_names() const;

    // The stored preset, or nothing when the name is not stored or its preset is empty.
    std::optional<json> find(const std::string& name) const;
    bool contains(const std::string& name) const;

    // Stores the preset under the name (a new name goes last, a stored one keeps its place).
    // Throws as write does.
    void store(const std::string& name, const json& preset) const;

    // Removes the name. Throws as write does.
    void remove(const std::string& name) const;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace korvanell::gui
