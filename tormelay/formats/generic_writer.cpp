/*
 * Fills templates from the settings with named values and writes the resulting text. The
 * constructor parses the templates, and write() then runs once: statistics, pattern start,
 * metadata and thread entries, the records, pattern end. For each record it refreshes the values,
 * picks a template, opens the document, colour or block the record needs, writes the text and
 * closes what the record ends. Values stay in values_ until they are set again, so the order of
 * set and put decides what a template sees. Text gathers in out_ and reaches the stream through
 * flush().
 */
#include "tormelay/formats/generic_writer.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "toolkit/number_text.h"
#include "toolkit/text.h"
#include "tormelay/emb_functions.h"

namespace tormelay {

namespace {

// Output goes to the stream in pieces of this size, so a long design never doubles in memory
// and an error leaves what was written before.
constexpr std::size_t kFlushAt = 1 << 16;

// A setting as template text; a number the command line made of a typed template is given
// back as its digits.
std::optional<std::string> template_text(const Settings& settings, std::string_view key) {
    // An absent key and a null value differ. Absent means no template, so a record kind falls back
    // to "segment" or is skipped. Null gives an empty template that still counts as chosen, so its
    // records move the position and open blocks.
    const Value* v = settings.find(key);
    if (v == nullptr) return std::nullopt;
    if (v->is_string()) return v->as_string();
    if (v->is_null()) return std::string();
    if (v->is_int()) return std::to_string(v->as_int());
    if (v->is_double()) return toolkit::shortest_text(v->as_double());
    if (v->is_bool()) return std::string(v->as_bool() ? "True" : "False");
    throw std::invalid_argument("The template setting " + std::string(key) + " is no text");
}

std::optional<FieldTemplate> parse_setting(const Settings& settings, std::string_view key) {
    const auto text = template_text(settings, key);
    if (!text) return std::nullopt;
    return FieldTemplate(*text);
}

// The empty value at the end still gets stored under its key, so a lookup finds the key rather
// than nothing.
FieldValue field_of(const Value& v) {
    if (v.is_string()) return v.as_string();
    if (v.is_int()) return v.as_int();
    if (v.is_double()) return v.as_double();
    if (v.is_bool()) return v.as_bool();
    if (v.is_numbers()) return value_text(v);
    // Picture bytes and preview icons have no text form.
    return std::monostate{};
}

FieldValue optional_text(const std::optional<std::string>& text) {
    if (text) return *text;
    return std::monostate{};
}

// The empty value matters here: update_command stores it over the thread, needle or order of the
// record before, which would otherwise linger in values_.
FieldValue optional_int(const std::optional<int>& v) {
    if (v) return static_cast<std::int64_t>(*v);
    return std::monostate{};
}

// The record-template setting of each command number.
constexpr std::pair<Word, const char*> kRecordTemplates[] = {
    {STITCH, "stitch"},
    {JUMP, "jump"},
    {TRIM, "trim"},
    {STOP, "stop"},
    {COLOR_CHANGE, "color_change"},
    {NEEDLE_SET, "needle_set"},
    {SEQUIN_EJECT, "sequin"},
    {SEQUIN_MODE, "sequin_mode"},
    {SLOW, "slow"},
    {FAST, "fast"},
    {END, "end"},
};

// Running integer steps are rounded doubles; a step beyond a 64-bit integer is no design.
std::int64_t whole_step(double v) {
    // The limit lies just under 2^63, about 9.22e18, because casting a larger double to a 64-bit
    // integer is undefined. Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    if (!std::isfinite(v) || std::fabs(v) > 9.0e18) throw std::invalid_argument("A position is out of range");
    return static_cast<std::int64_t>(toolkit::round_half_even(v));
}

}  // namespace

// The pattern and the stream are held by reference and must outlive the writer. The settings and
// tables are read only in this constructor.
GenericWriter::GenericWriter(const EmbPattern& pattern, ByteWriter& stream, const Settings& settings,
                             const Tables& tables)
    : pattern_(pattern), stream_(stream) {
    pattern_start_ = parse_setting(settings, "pattern_start");
    pattern_end_ = parse_setting(settings, "pattern_end");
    metadata_entry_ = parse_setting(settings, "metadata_entry");
    thread_entry_ = parse_setting(settings, "thread_entry");
    document_start_ = parse_setting(settings, "document_start");
    document_end_ = parse_setting(settings, "document_end");
    color_start_ = parse_setting(settings, "color_start");
    color_end_ = parse_setting(settings, "color_end");
    color_join_ = parse_setting(settings, "color_join");
    block_start_ = parse_setting(settings, "block_start");
    block_end_ = parse_setting(settings, "block_end");
    block_join_ = parse_setting(settings, "block_join");
    segment_start_ = parse_setting(settings, "segment_start");
    segment_join_ = parse_setting(settings, "segment_join");
    segment_end_ = parse_setting(settings, "segment_end");

    // For a table, the fallback goes into `text`, the same field a plain template uses. write()
    // can therefore start from `text` in both cases and replace it only when the selector finds an
    // entry.
    const auto record_template = [&](std::string_view key) -> std::optional<RecordTemplate> {
        if (const auto table = tables.find(key); table != tables.end()) {
            RecordTemplate t;
            t.is_table = true;
            t.selector = FieldTemplate(table->second.selector);
            t.text = FieldTemplate(table->second.fallback);
            for (const auto& [value, text] : table->second.entries) t.entries.emplace(value, FieldTemplate(text));
            return t;
        }
        auto text = parse_setting(settings, key);
        if (!text) return std::nullopt;
        RecordTemplate t;
        t.text = std::move(*text);
        return t;
    };
    // This is the catch-all for commands without a template of their own.
    segment_ = record_template("segment");
    for (const auto& [command, key] : kRecordTemplates)
        by_command_[static_cast<std::size_t>(command)] = record_template(key);

    // An absent or null setting keeps the default of 10.0, while a value that gives no number is
    // refused before any output is written.
    if (const Value* travel = settings.find("stitch_z_travel"); travel && !travel->is_null()) {
        const auto n = travel->number();
        if (!n) throw std::invalid_argument("The setting stitch_z_travel must be a number");
        stitch_z_travel_ = *n;
    }
}

// The command's own template wins over "segment", and null means that the record is not written at
// all. A number outside the table goes straight to "segment". The pointer leads into this object's
// members, so it is valid only as long as the writer is.
const GenericWriter::RecordTemplate* GenericWriter::get_write_segment(Word command_number) const {
    if (command_number >= 0 && command_number < static_cast<Word>(by_command_.size())) {
        const auto& own = by_command_[static_cast<std::size_t>(command_number)];
        if (own) return &*own;
    }
    return segment_ ? &*segment_ : nullptr;
}

void GenericWriter::set_document_statistics() {
    // The extras go in first, so a statistic of the same name replaces an extra. The position and
    // command keys set later for the records do the same.
    for (const auto& [key, value] : pattern_.extras) set(key, field_of(value));

    std::array<std::int64_t, 256> counts{};
    // Flag bits are masked off, so a stitch counts as a stitch whatever else its command carries.
    // The array has 256 places, so COMMAND_MASK must not let through more than the low eight bits.
    for (const Record& r : pattern_.stitches) ++counts[static_cast<std::size_t>(r.command & COMMAND_MASK)];
    // Each name in the dictionary gets a key, with 0 for a command the design lacks. The name
    // "STITCH", for instance, becomes "stitch_count".
    for (const auto& [name, number] : get_command_dictionary()) {
        const std::int64_t n = number >= 0 && number < 256 ? counts[static_cast<std::size_t>(number)] : 0;
        set(toolkit::lower(name) + "_count", n);
    }
    set("stitch_total", static_cast<std::int64_t>(pattern_.size()));
    set("thread_total", static_cast<std::int64_t>(pattern_.count_threads()));

    // The order is left, top, right, bottom. Bounds from -100 to 400 across give a width of 500
    // and, divided by ten below, 50 in the "_mm" key.
    const auto b = pattern_.bounds();
    // The left key is spelled "extents", the other five "extends": templates rely on both.
    const std::pair<const char*, double> extents[] = {
        {"extents_left", b[0]},   {"extends_top", b[1]},          {"extends_right", b[2]},
        {"extends_bottom", b[3]}, {"extends_width", b[2] - b[0]}, {"extends_height", b[3] - b[1]},
    };
    for (const auto& [key, value] : extents) {
        set(key, value);
        set(std::string(key) + "_mm", value / 10.0);
    }
}

// Runs for every record, even one that is then skipped, so "index" is the place in the design and
// not a count of written records. "command" keeps the full value with its flag bits, while "cmd"
// is the masked number. It has to run before the template is chosen, as a table's selector may use
// these keys.
void GenericWriter::update_command(std::size_t index, const Record& record) {
    const DecodedCommand d = decode_embroidery_command(record.command);
    const Word number = record.command & COMMAND_MASK;
    const char* name = command_name(number);
    set("index", static_cast<std::int64_t>(index));
    set("command", record.command);
    set("cmd_str", name ? std::string(name) : "UNKNOWN_" + std::to_string(number));
    set("cmd", number);
    set("cmd_thread", optional_int(d.thread));
    set("cmd_needle", optional_int(d.needle));
    set("cmd_order", optional_int(d.order));
}

// Runs only for records that have a template, so dx and dy span any skipped ones between. The
// differences must be set before last_x_ and last_y_ take the new position at the end.
void GenericWriter::update_positions(const Record& record) {
    const double x = record.x;
    const double y = record.y;
    set("x", x);
    set("y", y);
    set("_x", -x);
    set("_y", -y);
    set("z", z_);
    set("dx", x - last_x_);
    set("dy", y - last_y_);
    set("last_x", last_x_);
    set("last_y", last_y_);
    set("_last_x", -last_x_);
    set("_last_y", -last_y_);
    // The integer step is measured from the running integer position, not from the last real one,
    // so rounding errors do not add up. For x at 0.4, 0.8 and 1.2 the steps are 0, 1 and 0, ending
    // at 1. Rounding each difference of 0.4 by itself would give three zeros and end at 0.
    const std::int64_t idx = whole_step(x - static_cast<double>(ix_));
    const std::int64_t idy = whole_step(y - static_cast<double>(iy_));
    ix_ += idx;
    iy_ += idy;
    set("idx", idx);
    set("idy", idy);
    set("_idx", -idx);
    set("_idy", -idy);
    set("ix", ix_);
    set("iy", iy_);
    set("_ix", -ix_);
    set("_iy", -iy_);
    last_x_ = x;
    last_y_ = y;
}

// Must follow each change of a counter, since templates see only values_ and not the members. The
// document counter starts at -1, so documents count from 0, while colours and blocks count from 1.
void GenericWriter::refresh_structure_keys() {
    set("document_index", document_index_);
    set("document_index1", document_index_ + 1);
    set("color_index", color_index_);
    set("color_index1", color_index_ + 1);
    set("block_index", block_index_);
    set("block_index1", block_index_ + 1);
}

void GenericWriter::open_pattern() { put(pattern_start_); }
void GenericWriter::close_pattern() { put(pattern_end_); }

void GenericWriter::open_document() {
    if (document_open_) return;
    // document_open_ lasts until the document is closed. opened_document_ only tells the next
    // write_opens() to put the start text, and is cleared there. Colours and blocks use the same
    // pair of flags.
    document_open_ = opened_document_ = true;
    ++document_index_;
    // Colours are numbered afresh in each document, so its first colour gets no join text.
    color_index_ = 0;
    refresh_structure_keys();
}

void GenericWriter::open_color() {
    if (color_open_) return;
    color_open_ = opened_color_ = true;
    ++color_index_;
    // Blocks start again in each colour, so block_join never stands before a colour's first block.
    block_index_ = 0;
    refresh_structure_keys();
}

void GenericWriter::open_block() {
    if (block_open_) return;
    block_open_ = opened_block_ = true;
    ++block_index_;
    refresh_structure_keys();
}

// Closing a block that is not open does nothing, so two trims in a row give one block_end.
void GenericWriter::close_block() {
    if (!block_open_) return;
    block_open_ = false;
    closed_block_ = true;
}

void GenericWriter::close_color() {
    if (!color_open_) return;
    color_open_ = false;
    closed_color_ = true;
}

void GenericWriter::close_document() {
    if (!document_open_) return;
    document_open_ = false;
    closed_document_ = true;
}

// Goes from the outside in. The counters and the record's position are already updated when this
// runs, so even document_start sees the values of the record that opened the document.
void GenericWriter::write_opens() {
    if (opened_document_) put(document_start_);
    if (opened_color_) {
        if (color_index_ > 1) put(color_join_);
        put(color_start_);
    }
    if (opened_block_) {
        if (block_index_ > 1) put(block_join_);
        put(block_start_);
    }
    opened_document_ = opened_color_ = opened_block_ = false;
}

// Goes from the inside out, so the ends nest within the starts that write_opens() put.
void GenericWriter::write_closes() {
    if (closed_block_) put(block_end_);
    if (closed_color_) put(color_end_);
    if (closed_document_) put(document_end_);
    closed_document_ = closed_color_ = closed_block_ = false;
}

void GenericWriter::write_segment(const FieldTemplate& text) {
    put(segment_start_);
    put(text);
    put(segment_join_);
    put(segment_end_);
}

void GenericWriter::put(const std::optional<FieldTemplate>& text) {
    if (text) put(*text);
}

// A key without a value is reported to the template as null. The size is checked only after a
// whole template is filled, so out_ can pass kFlushAt by the length of one filled text.
void GenericWriter::put(const FieldTemplate& text) {
    text.fill(out_, [this](const std::string& key) -> const FieldValue* {
        const auto it = values_.find(key);
        return it == values_.end() ? nullptr : &it->second;
    });
    if (out_.size() >= kFlushAt) flush();
}

void GenericWriter::flush() {
    stream_.write(out_);
    out_.clear();
}

// Good for one run per object: the counters, the position, z_ and values_ are not reset, so a
// second call would go on from where the first ended.
void GenericWriter::write() {
    try {
        // Comes before the pattern start so that its template can already use the counts and
        // extents.
        set_document_statistics();
        open_pattern();
        if (metadata_entry_) {
            std::int64_t i = 0;
            for (const auto& [key, value] : pattern_.extras) {
                set("metadata_index", i++);
                set("metadata_key", key);
                FieldValue text = field_of(value);
                // Numbers and flags become text, so metadata_value is a string or empty. Once one
                // of these three lines has stored a string, the checks after it no longer match.
                if (const double* d = std::get_if<double>(&text)) text = toolkit::shortest_text(*d);
                if (const auto* n = std::get_if<std::int64_t>(&text)) text = std::to_string(*n);
                if (const bool* b = std::get_if<bool>(&text)) text = std::string(*b ? "True" : "False");
                set("metadata_value", std::move(text));
                put(*metadata_entry_);
            }
        }
        if (thread_entry_) {
            std::int64_t i = 0;
            for (const ThreadPtr& t : pattern_.threadlist) {
                // An empty slot uses up no index: a thread, an empty slot and another thread give
                // thread_index 0 and 1.
                if (!t) continue;
                set("thread_index", i++);
                set("thread_color", t->hex_color());
                set("thread_description", optional_text(t->description));
                set("thread_brand", optional_text(t->brand));
                set("thread_catalog_number", optional_text(t->catalog_number));
                set("thread_chart", optional_text(t->chart));
                set("thread_details", optional_text(t->details));
                set("thread_weight", optional_text(t->weight));
                set("thread_red", static_cast<std::int64_t>(t->red()));
                set("thread_green", static_cast<std::int64_t>(t->green()));
                set("thread_blue", static_cast<std::int64_t>(t->blue()));
                put(*thread_entry_);
            }
        }

        for (std::size_t index = 0; index < pattern_.stitches.size(); ++index) {
            const Record& record = pattern_.stitches[index];
            const Word command = record.command & COMMAND_MASK;
            update_command(index, record);
            const RecordTemplate* chosen = get_write_segment(command);
            // A record without a template leaves the structure alone too. With neither "trim" nor
            // "segment" given, a trim does not end the block.
            if (chosen == nullptr) continue;
            const FieldTemplate* text = &chosen->text;
            if (chosen->is_table) {
                // The selector sees the previous record's position: this one's is not set yet.
                std::string selected;
                chosen->selector.fill(selected, [this](const std::string& key) -> const FieldValue* {
                    const auto it = values_.find(key);
                    return it == values_.end() ? nullptr : &it->second;
                });
                // The selected text must match an entry exactly; otherwise the fallback stays in
                // use.
                if (const auto it = chosen->entries.find(selected); it != chosen->entries.end()) text = &it->second;
            }
            update_positions(record);
            // z_ grows after "z" was set, so a stitch sees the height before its own travel. With
            // the default of 10 the first stitch sees 0 and the second 10.
            if (command == STITCH) z_ += stitch_z_travel_;

            // Sewing and machine records need an open block, trims and needle changes only a
            // colour, and a colour change only a document. Other commands write their text without
            // opening anything.
            switch (command) {
                case STITCH:
                case JUMP:
                case STOP:
                case SLOW:
                case FAST:
                case END:
                case SEQUIN_MODE:
                case SEQUIN_EJECT:
                    open_document();
                    open_color();
                    open_block();
                    break;
                case TRIM:
                case NEEDLE_SET:
                    open_document();
                    open_color();
                    break;
                case COLOR_CHANGE: open_document(); break;
                default: break;
            }
            // The record's text stands between opens and closes. For STITCH, COLOR_CHANGE, STITCH,
            // the order is: document, colour and block start, stitch, colour change, block end,
            // colour end, then colour join, colour start, block start and the second stitch.
            write_opens();
            write_segment(*text);
            switch (command) {
                case TRIM: close_block(); break;
                case COLOR_CHANGE:
                    close_block();
                    close_color();
                    break;
                case END:
                    close_block();
                    close_color();
                    close_document();
                    break;
                default: break;
            }
            write_closes();
        }
        // Covers a design whose last record is not END. After an END everything is closed already
        // and these calls write nothing.
        close_block();
        close_color();
        close_document();
        write_closes();
        close_pattern();
    } catch (...) {
        // What was filled in before the error stays in the stream.
        flush();
        throw;
    }
    flush();
}

namespace {

// Settings cannot hold tables, so through the module each record template is plain text.
void write_module(EmbPattern& pattern, ByteWriter& stream, const Settings& settings) {
    GenericWriter(pattern, stream, settings).write();
}

}  // namespace

const WriterModule GenericWriterModule{
    .name = "GenericWriter",
    .write = &write_module,
    .WRITES_SPEEDS = true,
    .SEQUIN_CONTINGENCY = CONTINGENCY_SEQUIN_UTILIZE,
};

}  // namespace tormelay
