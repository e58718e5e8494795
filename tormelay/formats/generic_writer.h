#pragma once
// The template text writer: writes a design in any line-oriented text format described by
// templates given as settings (the start and end of the pattern, of each document, colour and
// block, joins between them, metadata and thread entries, and one template per record kind).
//
// No format of the table uses it: a caller hands GenericWriterModule to write_embroidery
// together with the templates. A record template may also be a table, which settings cannot
// hold; those are given to the class directly.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "tormelay/field_format.h"
#include "tormelay/format.h"

namespace tormelay {

// A record template chosen by a selector: the selector is filled in, and the entry under the
// resulting text is used, the default template when there is none.
struct TemplateTable {
    std::string selector;
    std::string fallback;
    std::map<std::string, std::string, std::less<>> entries;
};

class GenericWriter {
public:
    // Record templates given as tables, by setting name ("stitch", "segment", ...); they take
    // the place of a text setting of the same name.
    using Tables = std::map<std::string, TemplateTable, std::less<>>;

    GenericWriter(const EmbPattern& pattern, ByteWriter& stream, const Settings& settings, const Tables& tables = {});

    void write();

private:
    struct RecordTemplate {
        FieldTemplate text;
        // For a table: the selector, the default and the entries, each parsed once.
        bool is_table = false;
        FieldTemplate selector;
        std::map<std::string, FieldTemplate, std::less<>> entries;
    };

    void write_opens();
    void write_closes();
    const RecordTemplate* get_write_segment(Word command_number) const;
    void set_document_statistics();
    void update_positions(const Record& record);
    void update_command(std::size_t index, const Record& record);
    void open_pattern();
    void open_document();
    void open_color();
    void open_block();
    void write_segment(const FieldTemplate& text);
    void close_pattern();
    void close_document();
    void close_color();
    void close_block();

    void put(const std::optional<FieldTemplate>& text);
    void put(const FieldTemplate& text);
    void set(const std::string& key, FieldValue value) { values_[key] = std::move(value); }
    void refresh_structure_keys();
    void flush();

    const EmbPattern& pattern_;
    ByteWriter& stream_;
    std::unordered_map<std::string, FieldValue> values_;
    std::string out_;

    std::optional<FieldTemplate> pattern_start_, pattern_end_, metadata_entry_, thread_entry_, document_start_,
        document_end_, color_start_, color_end_, color_join_, block_start_, block_end_, block_join_, segment_start_,
        segment_join_, segment_end_;
    std::optional<RecordTemplate> segment_;
    std::array<std::optional<RecordTemplate>, 256> by_command_;
    double stitch_z_travel_ = 10.0;

    // Structure: what is open, and the counters.
    bool document_open_ = false, color_open_ = false, block_open_ = false;
    std::int64_t document_index_ = -1, color_index_ = 0, block_index_ = 0;
    // Opened or closed by the current record, written in fixed order afterwards.
    bool opened_document_ = false, opened_color_ = false, opened_block_ = false;
    bool closed_document_ = false, closed_color_ = false, closed_block_ = false;

    // Positions of the written records.
    double last_x_ = 0, last_y_ = 0, z_ = 0;
    std::int64_t ix_ = 0, iy_ = 0;
};

extern const WriterModule GenericWriterModule;

}  // namespace tormelay
