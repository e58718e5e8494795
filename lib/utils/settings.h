#pragma once

// The user's global settings: a mapping from setting name to a JSON value that starts from
// the defaults below (in this order) and is persisted as settings.json in the per-user
// folder. Keys stored in the file without a default stay in the mapping after the others.
//
//   korvanell::global_settings().get("cache_size")        // 100 unless the user changed it
//   korvanell::global_settings().set("simulator_speed", 20) // rewrites settings.json
//
// The object is shared by every thread of the process; each call takes its lock, and
// values are returned as copies.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvanell {

// The default settings in their order, the three "default_" metadata entries first.
const nlohmann::ordered_json& default_settings();

class GlobalSettings {
public:
    // Loads the defaults and lays the file over them; a missing or unreadable file, or one
    // that does not hold a JSON object, leaves the defaults.
    explicit GlobalSettings(std::filesystem::path file);

    // The value of a key; throws std::out_of_range naming the key when it is neither a
    // default nor stored.
    nlohmann::ordered_json get(std::string_view key) const;
    bool contains(std::string_view key) const;

    // Stores the value, then rewrites the whole file (through a temporary file in the same
    // folder and a rename, so that a crash never leaves a broken file). Nothing is written
    // when the folder does not exist; other write failures throw std::runtime_error.
    void set(std::string_view key, nlohmann::ordered_json value);

    // Removes the key in memory only.
    void erase(std::string_view key);

    std::vector<std::string> keys() const;
    size_t size() const;
    nlohmann::ordered_json to_json() const;

    const std::filesystem::path& file() const { return file_; }

private:
    void write_file() const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::ordered_json values_;
};

// The process's settings, loaded from settings.json of the per-user folder on first use
// (loading does not create that folder).
GlobalSettings& global_settings();

}  // namespace korvanell
