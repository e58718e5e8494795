/*
 * Finds translated texts in binary gettext catalogues. The environment gives an ordered list of
 * languages, each language expands to folder names, and each catalogue that can be read joins a
 * list in that order; a lookup takes the first match or falls back to the message itself. One
 * translation is shared by the process: the first lookup loads it under a mutex, and localize
 * swaps in a new one. Lookups hold it through a shared pointer, so a swap cannot destroy a
 * translation still in use.
 */
#include "lib/i18n.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "lib/utils/env.h"
#include "lib/utils/paths.h"

namespace korvanell {

namespace {

// Reads 32-bit words of a catalogue in its byte order, refusing anything outside the data.
class MoCursor {
public:
    MoCursor(std::string_view data, bool swap) : data_(data), swap_(swap) {}

    uint32_t word(uint64_t offset) const {
        // Subtracting instead of adding 4 to the offset keeps the test free of overflow: with 20
        // bytes of data, offset 18 leaves 2 and is refused.
        if (offset > data_.size() || data_.size() - offset < 4) throw std::runtime_error("catalogue is truncated");
        uint32_t v;
        // Copied rather than read through a pointer, because an offset in the file need not be
        // aligned for a 32-bit word.
        std::memcpy(&v, data_.data() + offset, 4);
        if (swap_) v = __builtin_bswap32(v);
        return v;
    }

    std::string_view bytes(uint64_t offset, uint64_t length) const {
        if (offset > data_.size() || data_.size() - offset < length)
            throw std::runtime_error("catalogue string lies outside the file");
        return data_.substr(offset, length);
    }

private:
    // A view, not a copy: the data must outlive the cursor and the views that bytes() returns.
    std::string_view data_;
    bool swap_;
};

struct State {
    std::mutex mutex;
    std::shared_ptr<const Translation> translation;
};

// Built at the first call, so a lookup made during the start-up of another source file already
// finds it ready.
State& state() {
    static State s;
    return s;
}

// Loads while holding the lock, so threads that arrive together at the first lookup wait for a
// single load instead of each reading the files.
std::shared_ptr<const Translation> current_translation() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.translation) {
        s.translation = std::make_shared<const Translation>(
            load_translation(get_resource_dir("locales"), "korvanell", get_languages()));
    }
    return s.translation;
}

}  // namespace

MessageCatalog MessageCatalog::parse(std::string_view bytes) {
    // The five header words read below take up 20 bytes.
    if (bytes.size() < 20) throw std::runtime_error("catalogue is truncated");
    uint32_t magic;
    std::memcpy(&magic, bytes.data(), 4);
    bool swap;
    // The number is read in the machine's own byte order; if it appears reversed, the file was
    // written in the other order and each later word must be swapped.
    if (magic == 0x950412deu) {
        swap = false;
    } else if (magic == 0xde120495u) {
        swap = true;
    } else {
        throw std::runtime_error("not a message catalogue (bad magic number)");
    }
    const MoCursor cur(bytes, swap);
    const uint32_t revision = cur.word(4);
    // The upper 16 bits hold the major revision, of which 0 and 1 are accepted; the lower 16 bits
    // are ignored.
    if ((revision >> 16) > 1) throw std::runtime_error("unknown catalogue revision");
    const uint64_t count = cur.word(8);
    const uint64_t originals = cur.word(12);
    const uint64_t translations = cur.word(16);
    // Each entry needs 8 bytes in both tables, which bounds the count by the file size.
    if (count > bytes.size() / 16) throw std::runtime_error("catalogue entry count exceeds the file");

    MessageCatalog catalog;
    catalog.messages_.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        // An entry is a length followed by an offset. The positions are computed in 64 bits, so a
        // table offset near the 32-bit limit cannot wrap round to a place inside the file.
        const uint32_t olen = cur.word(originals + 8 * i);
        const uint32_t ooff = cur.word(originals + 8 * i + 4);
        const uint32_t tlen = cur.word(translations + 8 * i);
        const uint32_t toff = cur.word(translations + 8 * i + 4);
        std::string_view msgid = cur.bytes(ooff, olen);
        std::string_view msgstr = cur.bytes(toff, tlen);
        if (msgid.empty()) continue;  // the header entry
        // Plural entries hold "singular\0plural"; the singular is the key, the first form its text.
        if (auto nul = msgid.find('\0'); nul != std::string_view::npos) {
            // For example, "file\0files" with "Datei\0Dateien" is stored as "file" with "Datei"; a
            // translation without a NUL is kept whole.
            msgid = msgid.substr(0, nul);
            msgstr = msgstr.substr(0, msgstr.find('\0'));
        }
        // Copied into strings because the views point into the caller's buffer, which
        // load_translation drops after each file.
        catalog.messages_.emplace(std::string(msgid), std::string(msgstr));
    }
    return catalog;
}

const std::string* MessageCatalog::find(std::string_view msgid) const {
    auto it = messages_.find(msgid);
    return it == messages_.end() ? nullptr : &it->second;
}

std::string Translation::gettext(std::string_view msgid) const {
    for (const auto& catalog : catalogs_) {
        if (const std::string* t = catalog.find(msgid)) return *t;
    }
    return std::string(msgid);
}

// The first variable that is set and not empty decides alone; the later ones are not consulted.
// LANGUAGE "de:fr" gives de, fr, C, whatever LANG says.
std::vector<std::string> languages_from(const std::function<std::optional<std::string>(std::string_view)>& getenv) {
    std::vector<std::string> languages;
    for (std::string_view name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = getenv(name);
        if (!value || value->empty()) continue;
        size_t start = 0;
        while (true) {
            const size_t colon = value->find(':', start);
            languages.push_back(value->substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        break;
    }
    bool has_c = false;
    for (const auto& l : languages) has_c = has_c || l == "C";
    if (!has_c) languages.emplace_back("C");
    return languages;
}

// The environment is read once, so a later change to it does not affect even a new call of
// localize.
const std::vector<std::string>& get_languages() {
    static const std::vector<std::string> languages = languages_from([](std::string_view n) { return get_env(n); });
    return languages;
}

// Parts are cut off from the end, each keeping its separator, so that they can simply be joined
// again. "de_AT.UTF-8" gives de_AT.UTF-8, de_AT, de.UTF-8, de.
std::vector<std::string> expand_language(std::string_view language) {
    std::string_view rest = language;
    std::string modifier, codeset, territory;
    if (auto at = rest.find('@'); at != std::string_view::npos) {
        modifier = std::string(rest.substr(at));
        rest = rest.substr(0, at);
    }
    if (auto dot = rest.find('.'); dot != std::string_view::npos) {
        codeset = std::string(rest.substr(dot));
        rest = rest.substr(0, dot);
    }
    if (auto us = rest.find('_'); us != std::string_view::npos) {
        territory = std::string(rest.substr(us));
        rest = rest.substr(0, us);
    }
    const std::string lang(rest);
    // Bit 4: modifier, bit 2: territory, bit 1: codeset; the most specific form first.
    const int present = (modifier.empty() ? 0 : 4) | (territory.empty() ? 0 : 2) | (codeset.empty() ? 0 : 1);
    std::vector<std::string> out;
    for (int mask = 7; mask >= 0; --mask) {
        // A form that asks for a missing part would only repeat a shorter one.
        if (mask & ~present) continue;
        std::string v = lang;
        if (mask & 2) v += territory;
        if (mask & 1) v += codeset;
        if (mask & 4) v += modifier;
        out.push_back(std::move(v));
    }
    return out;
}

Translation load_translation(const std::filesystem::path& locales_dir, std::string_view domain,
                             const std::vector<std::string>& languages) {
    std::vector<MessageCatalog> catalogs;
    std::vector<std::string> seen;
    for (const auto& language : languages) {
        // "C" stands for the untranslated texts, so languages listed after it are not tried.
        if (language == "C") break;
        for (const auto& folder : expand_language(language)) {
            bool already = false;
            for (const auto& s : seen) already = already || s == folder;
            // Expansions overlap: "de_AT:de" reaches the folder de twice, and it is loaded once,
            // at its earlier place.
            if (already) continue;
            seen.push_back(folder);
            const auto file = locales_dir / folder / "LC_MESSAGES" / (std::string(domain) + ".mo");
            std::ifstream in(file, std::ios::binary);
            if (!in) continue;
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            try {
                catalogs.push_back(MessageCatalog::parse(bytes));
            } catch (const std::exception&) {
                // A damaged catalogue must not stop the program; its texts stay untranslated.
            }
        }
    }
    return Translation(std::move(catalogs));
}

void localize(const std::vector<std::string>&) {
    // Loaded before the lock is taken, so other threads can go on looking up texts in the old
    // translation while the files are read.
    auto fresh = std::make_shared<const Translation>(
        load_translation(get_resource_dir("locales"), "korvanell", get_languages()));
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.translation = std::move(fresh);
}

// Returns a copy, which stays valid after localize has replaced the translation it came from.
std::string _(std::string_view msgid) { return current_translation()->gettext(msgid); }

}  // namespace korvanell
