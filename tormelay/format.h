#pragma once
// What a format module provides: a reader and/or a writer with its declarations.
//
// A reader appends what it decodes to the given pattern. A writer receives the pattern (already
// encoded with its declared limits unless it declares ENCODE false) and the settings copy.
// Declarations left empty are not declared: the encoder then uses its own defaults.

#include <limits>
#include <optional>

// Modules are defined with designated initialisers that name only their own declarations; the
// members left out are meant to stay empty, so GCC's warning about them is noise here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

#include "tormelay/emb_pattern.h"
#include "tormelay/read_helper.h"
#include "tormelay/value.h"
#include "tormelay/write_helper.h"

namespace tormelay {

// A length limit that never splits a move.
inline constexpr double kNoDistanceLimit = std::numeric_limits<double>::infinity();

struct ReaderModule {
    const char* name = "";
    void (*read)(ReadCursor& stream, EmbPattern& pattern, const Settings& settings) = nullptr;
    // A path is opened as text: bytes that are not UTF-8 are dropped, and a file that cannot be
    // opened or read gives an empty (or partial) pattern instead of an error.
    bool READ_FILE_IN_TEXT_MODE = false;
};

struct WriterModule {
    const char* name = "";
    void (*write)(EmbPattern& pattern, ByteWriter& stream, const Settings& settings) = nullptr;
    std::optional<double> MAX_JUMP_DISTANCE;
    std::optional<double> MAX_STITCH_DISTANCE;
    std::optional<bool> FULL_JUMP;
    std::optional<bool> ROUND;
    std::optional<bool> WRITES_SPEEDS;
    std::optional<Word> SEQUIN_CONTINGENCY;
    std::optional<Word> THREAD_CHANGE_COMMAND;
    std::optional<bool> EXPLICIT_TRIM;
    std::optional<Value> TRANSLATE;  // a pair of numbers
    std::optional<Value> SCALE;      // one number or a pair
    std::optional<double> ROTATE;    // degrees
    // Whether write() encodes the pattern when the caller's settings do not say (true if absent).
    std::optional<bool> ENCODE;
    bool WRITE_FILE_IN_TEXT_MODE = false;
    // Throws SettingError for settings the writer cannot take; null when it takes any. The writer
    // checks them itself as well: this lets a caller refuse them before it makes the pattern.
    void (*check_settings)(const Settings& settings) = nullptr;
};

}  // namespace tormelay
