#include "lib/extensions/output.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

#include "lib/elements/element.h"
#include "lib/exceptions.h"
#include "lib/output.h"
#include "lib/threads/catalog.h"
#include "toolkit/parse.h"
#include "toolkit/text.h"

namespace korvanell {

namespace {

std::optional<double> metadata_number(KorvanellMetadata& metadata, std::string_view key) {
    const auto value = metadata[key];
    if (!value) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    if (value->is_string()) return toolkit::parse_number(value->get<std::string>(), toolkit::kLenientSyntax);
    return std::nullopt;
}

// A new empty file whose name ends in "." and the extension; it stays on disk.
std::string make_temporary_file(const std::string& extension) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    const std::string suffix = "." + extension;
    std::string name = (dir / "korvanell-export-XXXXXX").string() + suffix;
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create a temporary file");
    ::close(fd);
    return name;
}

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::system_error(errno, std::generic_category(), "cannot read " + path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::system_error(errno, std::generic_category(), "cannot read " + path);
    return bytes;
}

}  // namespace

tormelay::Value setting_value(std::string_view text) {
    if (const auto number = toolkit::parse_number(text, toolkit::kLenientSyntax)) return *number;
    if (toolkit::iequals(text, "true")) return true;
    if (toolkit::iequals(text, "false")) return false;
    return std::string(text);
}

void Output::parse_arguments(const std::vector<std::string>& args) {
    settings.clear();
    std::optional<std::string> format;
    std::vector<std::string> remaining;
    for (const std::string& arg : args) {
        if (!arg.starts_with("--") || arg.starts_with("--id=")) {
            remaining.push_back(arg);
            continue;
        }
        // The value is everything after the first "=", so values may hold "=" themselves.
        const std::size_t equals = arg.find('=');
        if (equals == std::string::npos) {
            host::errormsg("Invalid option " + arg + ": expected --name=value");
            throw SystemExit(1);
        }
        const std::string_view name = std::string_view(arg).substr(2, equals - 2);
        const std::string_view value = std::string_view(arg).substr(equals + 1);
        // The extension is taken as written: it names the file, it is no writer setting.
        if (name == "format") {
            format = std::string(value);
        } else {
            settings.set(name, setting_value(value));
        }
    }
    if (!format || format->empty()) {
        host::errormsg("Missing option --format: the file extension to export to");
        throw SystemExit(1);
    }
    file_extension = *format;
    KorvanellExtension::parse_arguments(remaining);
}

std::vector<StitchGroup> Output::stitch_groups() { return elements_to_stitch_groups(elements); }

void Output::effect() {
    if (!get_elements()) throw SystemExit(0);

    KorvanellMetadata metadata = get_korvanell_metadata();
    const std::optional<double> collapse_len_mm = metadata_number(metadata, "collapse_len_mm");
    const std::optional<double> min_stitch_len_mm = metadata_number(metadata, "min_stitch_len_mm");
    const tormelay::Value* laser_mode = settings.find("laser_mode");
    StitchPlan plan = stitch_groups_to_stitch_plan(stitch_groups(), collapse_len_mm, min_stitch_len_mm,
                                                   laser_mode && laser_mode->truthy());

    std::optional<std::string> palette_name;
    if (const auto palette = metadata["thread-palette"]; palette && palette->is_string())
        palette_name = palette->get<std::string>();
    thread_catalog().match_and_apply_palette(plan, palette_name);

    const std::string path = make_temporary_file(file_extension);
    if (const auto rotate = metadata_number(metadata, "rotate_on_export")) {
        settings.set("rotate", *rotate);
    } else {
        settings.set("rotate", tormelay::Value());
    }
    // A write error ends the run here and leaves the temporary file for inspection.
    write_embroidery_file(path, plan, svg(), &settings);

    const std::string bytes = read_whole_file(path);
    host::write_output(bytes);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw SystemExit(0);
}

}  // namespace korvanell
