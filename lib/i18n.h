#pragma once

// Translation of user texts through the message catalogue of the domain "korvanell" in the
// resource folder `locales` (<language>/LC_MESSAGES/korvanell.mo). The language follows the
// usual search over LANGUAGE, LC_ALL, LC_MESSAGES and LANG; without a catalogue every text
// stays as it is.
//
//   errormsg(_("Korvanell cannot read your SVG file."));
//   constexpr std::string_view label = N_("Stop");   // stored untranslated, translated where shown

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korvanell {

// One compiled message catalogue (.mo). Lookups only; never iterated.
class MessageCatalog {
public:
    // Reads compiled catalogue bytes; throws std::runtime_error when they are not a valid
    // catalogue (wrong magic, tables or strings outside the data).
    static MessageCatalog parse(std::string_view bytes);

    // The translation, or nullptr when the catalogue has none.
    const std::string* find(std::string_view msgid) const;
    size_t size() const { return messages_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> messages_;
};

// The catalogues found for a list of languages, in order of preference; looking up a text
// asks each in turn.
class Translation {
public:
    Translation() = default;
    explicit Translation(std::vector<MessageCatalog> catalogs) : catalogs_(std::move(catalogs)) {}
    std::string gettext(std::string_view msgid) const;
    bool empty() const { return catalogs_.empty(); }

private:
    std::vector<MessageCatalog> catalogs_;
};

// The user's languages from an environment lookup: the first of LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG that is set and not empty, split at ":", with "C" appended when missing.
std::vector<std::string> languages_from(const std::function<std::optional<std::string>(std::string_view)>& getenv);

// The same for this process's environment, computed once.
const std::vector<std::string>& get_languages();

// The folder names tried for one language, most specific first: de_DE.UTF-8@euro gives
// de_DE.UTF-8@euro, de_DE@euro, de.UTF-8@euro, de@euro, de_DE.UTF-8, de_DE, de.UTF-8, de.
std::vector<std::string> expand_language(std::string_view language);

// Loads the catalogues of `domain` under `locales_dir` for the languages (stopping at "C").
// An unreadable or damaged catalogue is skipped.
Translation load_translation(const std::filesystem::path& locales_dir, std::string_view domain,
                             const std::vector<std::string>& languages);

// Creates the process's translation anew from the resource folder and the environment.
// The argument is accepted for callers that pass languages; it is not used.
void localize(const std::vector<std::string>& languages = {});

// The translation of a text; the text itself when there is none.
std::string _(std::string_view msgid);

// Marks a text for translation without translating it here.
constexpr std::string_view N_(std::string_view msgid) { return msgid; }

}  // namespace korvanell
