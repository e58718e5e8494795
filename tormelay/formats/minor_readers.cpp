/*
 * Readers for ten small stitch formats, built on one pattern: find the stitch data, take
 * fixed-size records until the data ends or a stop code appears, and turn each into relative
 * movements or commands. Vertical steps are negated in every format, as the files count y the
 * other way from the pattern. Each reader closes the pattern after its loop, so a file that is cut
 * short still yields the records read so far. Bit positions and the order of tests differ between
 * formats and cannot be carried from one to another.
 */
#include "tormelay/formats/minor_readers.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tormelay {

namespace {

// The next record of n bytes; nothing when the data ends inside it.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> next_record(ReadCursor& stream) {
    // An incomplete tail is left unread, and the empty result ends the caller's loop.
    if (stream.remaining() < N) return std::nullopt;
    const auto bytes = stream.read(N);
    std::array<std::uint8_t, N> out;
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

int s8(std::uint8_t b) { return signed8(b); }

void read_10o(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    while (const auto r = next_record<3>(stream)) {
        const auto [control, yb, xb] = *r;
        double x = xb;
        double y = -static_cast<double>(yb);
        if (control & 0x20) x = -x;
        if (control & 0x40) y = -y;
        // The low five bits are tested first. This cannot hide the commands below, whose low bits
        // are 0x0A, 5, 2 and 1. Bytes 0x20, 5, 10 give a stitch of (-10, -5).
        if ((control & 0x1F) == 0) {
            pattern.stitch(x, y);
        } else if ((control & 0x1F) == 0x10) {
            pattern.move(x, y);
        } else if (control == 0x8A) {
            continue;
        } else if (control == 0x85) {
            pattern.color_change();
        } else if (control == 0x82) {
            pattern.stop();
        } else if (control == 0x81) {
            pattern.trim();
        } else {
            break;
        }
    }
    pattern.end();
}

// Sign and magnitude: above 128 is negative; 128 itself stands for +128.
double sign_magnitude(std::uint8_t b) { return b > 128 ? -(b - 128.0) : b; }

// There is no stop code here, so records are read until the data runs out. With sign and
// magnitude, a byte of 133 means -5.
void read_100(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    while (const auto r = next_record<4>(stream)) {
        const auto [b0, b1, xb, yb] = *r;
        (void)b1;
        const double x = sign_magnitude(xb);
        const double y = -sign_magnitude(yb);
        // 0x61 is odd as well, so it must be tested before the general odd case or these stitches
        // would become moves.
        if (b0 == 0x61) {
            pattern.stitch(x, y);
        } else if (b0 & 1) {
            pattern.move(x, y);
        } else {
            pattern.color_change();
        }
    }
    pattern.end();
}

std::optional<double> s16(ReadCursor& stream) {
    const auto v = read_int_16le(stream);
    if (!v) return std::nullopt;
    return signed16(*v);
}

// Two-byte records hold a short stitch unless the first byte is 0x80, which announces a control
// byte. Some controls are followed by a 16-bit x and y for a longer move.
void read_bro(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.seek(256);
    while (const auto r = next_record<2>(stream)) {
        const auto [b0, b1] = *r;
        if (b0 != 0x80) {
            pattern.stitch(s8(b0), -s8(b1));
            continue;
        }
        const auto control = read_int_8(stream);
        if (!control || *control == 0x02 || *control == 0xE0) break;
        if (*control == 0x00) continue;
        // 0xE1 to 0xEF select needles 1 to 15; 0xE0 has already ended the loop above.
        const bool needle = *control >= 0xE1 && *control <= 0xEF;
        if (!needle && *control != 0x7E && *control != 0x03) break;
        const auto x = s16(stream);
        const auto y = s16(stream);
        // Both coordinates must be present before anything is added, so a cut-off record leaves no
        // needle change without its move.
        if (!x || !y) break;
        if (needle) pattern.needle_change(static_cast<int>(*control - 0xE0));
        pattern.move(*x, -*y);
    }
    pattern.end();
}

// A first byte of 0x80 marks a command, named by the second byte; any other pair is a stitch. Thus
// -128 cannot occur as the x of a stitch.
void read_emd(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.seek(48);
    while (const auto r = next_record<2>(stream)) {
        const auto [b0, b1] = *r;
        if (b0 != 0x80) {
            pattern.stitch(s8(b0), -s8(b1));
            continue;
        }
        if (b1 == 0x80) {
            // The jump's distance lies in the two bytes after the marker. They must be consumed
            // here, or the loop would take them for a record of their own.
            const auto jump = next_record<2>(stream);
            if (!jump) break;
            pattern.move(s8((*jump)[0]), -s8((*jump)[1]));
        } else if (b1 == 0x2A) {
            pattern.color_change();
        } else if (b1 == 0x7D) {
            continue;
        } else if (b1 == 0xAD || b1 == 0x90) {
            pattern.trim();
        } else {
            break;
        }
    }
    pattern.end();
}

void read_inb(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.seek(8192);
    while (const auto r = next_record<3>(stream)) {
        const auto [xb, yb, control] = *r;
        double x = xb;
        double y = -static_cast<double>(yb);
        // Here 0x40 is the sign of x and 0x20 that of y, the reverse of read_10o.
        if (control & 0x40) x = -x;
        if (control & 0x20) y = -y;
        const int command = control & 0x0F;
        if (command == 0) {
            pattern.stitch(x, y);
        } else if (command == 1) {
            // Unlike the other colour changes in these readers, this one passes the record's
            // movement along.
            pattern.color_change(x, y);
        } else if (command == 2) {
            pattern.move(x, y);
        } else {
            break;
        }
    }
    pattern.end();
}

// Each byte holds a sign in the top bit, two command bits and a five-bit distance. Bytes 0x65 and
// 0x83 give control 12, a move of 5 units in x and, after two negations, +3 in y, both scaled by
// the ratio.
void read_mit(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    // Starts at a value no record can produce, so a leading code 8 adds no colour change.
    int previous = -1;
    while (const auto r = next_record<2>(stream)) {
        const auto [b0, b1] = *r;
        double x = (b0 & 0x1F) * MIT_SIZE_CONVERSION_RATIO;
        double y = -(b1 & 0x1F) * MIT_SIZE_CONVERSION_RATIO;
        if (b0 & 0x80) x = -x;
        if (b1 & 0x80) y = -y;
        const int control = ((b0 >> 5) & 3) << 2 | ((b1 >> 5) & 3);
        if (control == 12) {
            pattern.move(x, y);
        } else if (control == 8) {
            // A colour change is only meant after a stitch; elsewhere the code is filler.
            if (previous == 7) pattern.color_change();
        } else if (control == 0) {
            pattern.end();
        } else {
            pattern.stitch(x, y);
        }
        // Updated for filler too, so a run of 8s after a 7 gives one colour change only.
        previous = control;
    }
    pattern.end();
}

void read_new(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.skip(2);
    while (const auto r = next_record<3>(stream)) {
        const auto [xb, yb, raw] = *r;
        double x = xb;
        double y = -static_cast<double>(yb);
        if (raw & 0x40) x = -x;
        if (raw & 0x20) y = -y;
        const int control = raw & 0x1F;
        if (control == 0) {
            pattern.stitch(x, y);
        } else if (control == 0x11) {
            break;
        } else if (control & 0x02) {
            pattern.color_change();
        } else if (control & 0x01) {
            pattern.move(x, y);
        }
    }
    pattern.end();
}

void read_stc(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.skip(40);
    while (const auto r = next_record<3>(stream)) {
        const auto [xb, yb, control] = *r;
        const double x = s8(xb);
        const double y = -s8(yb);
        if (control == 1) {
            pattern.stitch(x, y);
        } else if (control == 0) {
            pattern.move(x, y);
        } else if (control == 25) {
            break;
        } else {
            pattern.needle_change(control - 2);
        }
    }
    pattern.end();
}

// Bits 0, 2, 4, 6 of one byte and 1, 3, 5, 7 of the other, as a signed step that skips 63 and -63.
int zhs_step(std::uint8_t even_from, std::uint8_t odd_from) {
    int v = s8(static_cast<std::uint8_t>((even_from & 0x55) | (odd_from & 0xAA)));
    if (v >= 63) ++v;
    if (v <= -63) --v;
    return v;
}

// "&$" starts each thread's part; "&#" separates chart, description and catalogue number (the
// last with two characters of its own at the end).
void apply_zhs_thread_text(std::string_view text, const ThreadList& threads) {
    std::size_t part_start = text.find("&$");
    std::size_t thread = 0;
    while (part_start != std::string_view::npos) {
        part_start += 2;
        const std::size_t next = text.find("&$", part_start);
        const std::string_view part =
            text.substr(part_start, next == std::string_view::npos ? next : next - part_start);
        if (thread >= threads.size()) return;
        // The index advances even for a null entry, so later parts stay with their own threads.
        EmbThread* t = threads[thread++].get();
        std::string_view fields[3];
        std::size_t count = 0;
        for (std::size_t at = 0; count < 3;) {
            const std::size_t sep = part.find("&#", at);
            fields[count++] = part.substr(at, sep == std::string_view::npos ? sep : sep - at);
            if (sep == std::string_view::npos) break;
            at = sep + 2;
        }
        if (t != nullptr) {
            if (count > 0 && !fields[0].empty()) t->chart = std::string(fields[0]);
            if (count > 1 && !fields[1].empty()) t->description = std::string(fields[1]);
            // Needs at least four characters, so that two or more remain once the last two are
            // dropped.
            if (count > 2 && fields[2].size() > 3)
                t->catalog_number = std::string(fields[2].substr(0, fields[2].size() - 2));
        }
        part_start = next;
    }
}

// Both offsets are read before any seek, because the header and the stitches are visited
// separately. Colours go in before the text, which can only describe threads already in the list.
void read_zhs(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.seek(15);
    const auto stitch_offset = read_int_32le(stream);
    const auto header_offset = read_int_32le(stream);
    if (header_offset) {
        stream.seek(*header_offset);
        if (const auto count = read_int_8(stream)) {
            for (std::uint32_t i = 0; i < *count; ++i) {
                const auto colour = read_int_24be(stream);
                if (!colour) break;
                pattern.add_thread(static_cast<std::int64_t>(*colour));
            }
            if (const auto length = read_int_16le(stream)) {
                // A text that is not UTF-8 names no threads.
                if (const auto text = read_string_8(stream, *length)) apply_zhs_thread_text(*text, pattern.threadlist);
            }
        }
    }
    if (stitch_offset) {
        stream.seek(*stitch_offset);
        int sum_x = 0;
        int sum_y = 0;
        while (const auto r = next_record<3>(stream)) {
            const auto [control, b1, b2] = *r;
            // Skipped before the sums, so its two bytes never count as movement.
            if (control == 0x10) continue;
            // Steps add up across records with other control values until a stitch or move uses
            // the total. Steps of 64 and 10 thus give one movement of 74.
            sum_x += zhs_step(b1, b2);
            sum_y += zhs_step(b2, b1);
            if (control == 0x80) break;
            if (control == 0x02 || control == 0x01) {
                if (control == 0x02) {
                    pattern.stitch(sum_x, -sum_y);
                } else {
                    pattern.move(sum_x, -sum_y);
                }
                sum_x = sum_y = 0;
            } else if (control == 0x04) {
                // A colour change discards the movement gathered so far, its own step included.
                sum_x = sum_y = 0;
                pattern.color_change();
            }
        }
    }
    pattern.end();
}

void read_zxy(ReadCursor& stream, EmbPattern& pattern, const Settings&) {
    stream.seek(1);
    if (const auto distance = read_int_16be(stream)) {
        // The distance counts from the byte after its own two-byte field: 16 leads to offset 19.
        stream.seek(3 + static_cast<std::size_t>(*distance));
        while (const auto r = next_record<3>(stream)) {
            const auto [raw, xb, yb] = *r;
            double x = xb;
            double y = -static_cast<double>(yb);
            if (raw & 0x08) x = -x;
            if (raw & 0x04) y = -y;
            // Removes the two sign bits, so a stitch is recognised whatever its direction.
            const int control = raw & ~0x0C;
            if (control == 0) {
                pattern.stitch(x, y);
            } else if (control & 0x02) {
                pattern.move(x, y);
            } else if (control & 0x20) {
                // In a 0x20 record the other bytes are not distances: 0xFF in the first ends the
                // design, otherwise the second is the needle number.
                if (xb == 0xFF) break;
                pattern.needle_change(yb);
            }
        }
    }
    pattern.end();
}

}  // namespace

const ReaderModule A10oReader{.name = "A10oReader", .read = &read_10o};
const ReaderModule A100Reader{.name = "A100Reader", .read = &read_100};
const ReaderModule BroReader{.name = "BroReader", .read = &read_bro};
const ReaderModule EmdReader{.name = "EmdReader", .read = &read_emd};
const ReaderModule InbReader{.name = "InbReader", .read = &read_inb};
const ReaderModule MitReader{.name = "MitReader", .read = &read_mit};
const ReaderModule NewReader{.name = "NewReader", .read = &read_new};
const ReaderModule StcReader{.name = "StcReader", .read = &read_stc};
const ReaderModule ZhsReader{.name = "ZhsReader", .read = &read_zhs};
const ReaderModule ZxyReader{.name = "ZxyReader", .read = &read_zxy};

}  // namespace tormelay
