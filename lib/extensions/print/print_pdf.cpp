/*
 * Turns a stitch plan into the print page and keeps the command waiting while that page is open.
 * prepare_print_preview exports the plan, chooses a palette, starts the PNG pictures on another
 * thread, draws plain SVG previews into the plan's blocks and then fills the template from that
 * plan, so the previews must be in place before render_html runs. Print::effect hands the page,
 * the plan and the still running pictures to the server, shows the info window and stops the
 * server at the end. The SVG drawing works on a parsed copy of the document, and the PNG thread on
 * its own copy of the plan.
 */
#include "lib/extensions/print/print_pdf.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <unistd.h>

#include <libxml/tree.h>
#include <kainjow/mustache.hpp>

#include "host/errors.h"
#include "host/json.h"
#include "host/namespaces.h"
#include "lib/debug/debug.h"
#include "lib/extensions/base.h"
#include "lib/extensions/export/export_plan.h"
#include "lib/extensions/print/print_server_loader.h"
#include "lib/extensions/utils/open_url.h"
#include "lib/gui/small_window_requests.h"
#include "lib/i18n.h"
#include "lib/stitch_plan/realistic_raster.h"
#include "lib/stitch_plan/rendering.h"
#include "lib/svg/units.h"
#include "lib/utils/paths.h"
#include "lib/window_module.h"
#include "lib/workers.h"
#include "toolkit/number_text.h"

namespace korvanell {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// ---------------------------------------------------------------------------------------
// SVG text

// Elements only; the walk never leaves `top`.
xmlNode* next_element_in(xmlNode* node, xmlNode* top) {
    // Document order: the first child element comes before any sibling.
    if (node->children) {
        for (xmlNode* c = node->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) return c;
    }
    // Climbs until some ancestor has a later sibling element. In an svg holding a g with one path,
    // then a text, the path has neither child nor sibling, so the climb reaches g and returns the
    // text. Stopping at top before its siblings are looked at keeps the walk inside the subtree.
    for (xmlNode* n = node; n && n != top; n = n->parent) {
        for (xmlNode* s = n->next; s; s = s->next)
            if (s->type == XML_ELEMENT_NODE) return s;
    }
    return nullptr;
}

// UTF-8 text with every character outside ASCII written as "&#N;". The serialiser's text is
// valid UTF-8; a stray byte is still written as a reference of its own rather than dropped.
std::string ascii_references(std::string_view text) {
    std::string out;
    // Only a lower bound: a reference is longer than the bytes it replaces, so the string may
    // still grow.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte tells the length of the sequence: 0xC3 starts two bytes, 0xE2 three. A
        // continuation byte in lead position (0x80 to 0xBF) gets length 1, which the validity test
        // below refuses.
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        char32_t code = length == 4 ? c & 0x07 : length == 3 ? c & 0x0F : length == 2 ? c & 0x1F : c;
        bool valid = length > 1 && i + static_cast<std::size_t>(length) <= text.size();
        // Each continuation byte adds six bits. For C3 A9 the lead byte leaves 3, then 3 * 64 + 41
        // = 233, written as &#233;.
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // The loop may already have shifted bits into the code before it met the bad byte, so the
        // lead byte's own value is restored.
        if (!valid) code = c;
        out += "&#" + std::to_string(static_cast<unsigned long>(code)) + ";";
        // After a broken sequence only the lead byte is consumed, so the bytes behind it are read
        // afresh: C3 41 gives &#195; followed by a plain A.
        i += valid ? static_cast<std::size_t>(length) : 1;
    }
    return out;
}

std::string svg_text(const host::Node& root) { return ascii_references(root.to_string()); }

// Asked only about direct children of the root. Shapes nested in a group go with that group, and
// shapes inside definitions are not looked at.
bool is_drawing_tag(const std::string& name) {
    return name == "g" || name == "path" || name == "circle" || name == "ellipse" || name == "rect" || name == "text";
}

// ---------------------------------------------------------------------------------------
// Page values

std::string two_decimals(double value) { return toolkit::fixed_text(value, 2); }

// A missing text becomes null here and false in to_data, so a template section on it is skipped
// instead of printing an empty value.
json thread_values(const ThreadColor& color) {
    const auto text = [](const ThreadColor::Text& t) { return t ? json(*t) : json(nullptr); };
    // The bare RGB value is wrapped in a ThreadColor just to be written by the same hex routine as
    // the other colours.
    const ThreadColor::Rgb font = color.font_color();
    const ThreadColor font_color(font);
    return json{{"hex", color.to_hex_str()},
                {"visible_on_white", color.visible_on_white().to_hex_str()},
                {"font_color", font_color.to_hex_str()},
                {"name", text(color.name)},
                {"number", text(color.number)},
                {"manufacturer", text(color.manufacturer)},
                {"description", text(color.description)}};
}

std::vector<std::string> available_languages(const std::vector<std::string>& languages, const fs::path& resources) {
    std::vector<std::string> out;
    for (const std::string& language : languages) {
        // A language entry comes from the environment: it names a file, never a path.
        if (language.empty() || language.find('/') != std::string::npos || language.front() == '.') continue;
        // With the error code overload, a folder that is missing or cannot be read just yields no
        // language instead of throwing. The order of the input list is kept.
        std::error_code ec;
        if (fs::is_regular_file(resources / (language + ".css"), ec)) out.push_back(language);
    }
    return out;
}

std::tm today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's own struct, unlike localtime, whose shared buffer another thread could
    // overwrite.
    localtime_r(&now, &local);
    return local;
}

fs::path print_folder(std::string_view name) { return get_resource_dir("print") / std::string(name); }

using Data = kainjow::mustache::data;

// JSON values as the template engine's data: numbers become their text, null is false.
Data to_data(const json& value) {
    switch (value.type()) {
        case json::value_t::object: {
            Data out(Data::type::object);
            for (const auto& [key, member] : value.items()) out.set(key, to_data(member));
            return out;
        }
        case json::value_t::array: {
            Data out(Data::type::list);
            for (const json& item : value) out.push_back(to_data(item));
            return out;
        }
        case json::value_t::string: return Data(value.get<std::string>());
        case json::value_t::boolean: return Data(value.get<bool>());
        case json::value_t::null: return Data(false);
        case json::value_t::number_float: return Data(toolkit::shortest_text(value.get<double>()));
        // Integers land here, and their JSON text is already the plain decimal form: 12 becomes
        // "12".
        default: return Data(value.dump());
    }
}

std::string read_text_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the print template " + file.string());
    std::ostringstream text;
    // For an empty file this sets the failure flag of text, not of in, so an empty template comes
    // back as an empty string and not as an error.
    text << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read the print template " + file.string());
    return text.str();
}

}  // namespace

void strip_namespaces(host::Node root) {
    xmlNode* top = root.xml();
    // Clears only the elements' pointers. The declarations stay with their nodes, so prefixed
    // attributes still point at valid namespaces.
    for (xmlNode* n = top; n; n = next_element_in(n, top)) n->ns = nullptr;
    // Only the root's declarations are written with it: unprefixed names must fall into SVG.
    bool has_default = false;
    // A declaration without a prefix is the default one. If the root already has it, it is kept as
    // it is; libxml2 would refuse a second one and return null.
    for (xmlNs* ns = top->nsDef; ns; ns = ns->next) has_default = has_default || ns->prefix == nullptr;
    if (!has_default) {
        const std::string svg(host::SVG_NS_URI);
        // The URI is copied by libxml2, so the local string may go out of scope. No element is
        // linked to the new declaration; it only has to be written on the root.
        if (!xmlNewNs(top, reinterpret_cast<const xmlChar*>(svg.c_str()), nullptr)) throw std::bad_alloc();
    }
}

RenderedSvgs render_svgs(host::Document& document, const StitchPlan& plan, bool realistic) {
    // A copy through the text: the live document and its ids stay untouched.
    std::string text = document.to_string();
    std::unique_ptr<host::Document> copy = host::Document::parse(text);
    text.clear();
    host::Node svg = copy->root();

    // Drawn before the namespaces are stripped, so that the elements this adds lose theirs too.
    render_stitch_plan(svg, plan, realistic, {}, true);
    strip_namespaces(svg);

    // A stitch plan layer that is itself a top-level g is collected as well, which is why the
    // removal below compares nodes before it removes one.
    std::vector<host::Node> drawing;
    for (const host::Node& child : svg.children())
        if (is_drawing_tag(child.local_name())) drawing.push_back(child);

    host::Node layer = copy->get_element_by_id(STITCH_PLAN_LAYER_ID);
    layer.remove_attribute("transform");
    // Replaces the root's whole style. Stitches that reach beyond the page edge are then shown
    // instead of clipped.
    svg.set("style", "overflow:visible;");
    for (host::Node& node : drawing)
        if (node != layer) node.remove();

    RenderedSvgs out;
    // Must be taken before the loop below, which empties the layer.
    out.overview = svg_text(svg);
    // A snapshot of the groups, because the loop changes the layer's children. It relies on a
    // removed node staying usable, since each group is taken out and later appended again.
    const std::vector<host::Node> groups = layer.children();
    out.color_blocks.reserve(groups.size());
    // With groups A, B and C the layer holds only A, then only B, then only C when the text is
    // written. The rest of the root is the same in every text.
    for (const host::Node& group : groups) {
        for (host::Node child : layer.children()) child.remove();
        layer.append(group);
        out.color_blocks.push_back(svg_text(svg));
    }
    return out;
}

namespace {

// Where the realistic pictures lie on the page and how they are shaded.
struct RealisticFrame {
    // Size of the picture in pixels and the mapping of plan coordinates to them.
    PicturePlacement place;
    // Page px to screen px, used for shading only; it does not change the size of the picture.
    double screen_scale = 1;
};

RealisticFrame realistic_frame(const host::Node& root) {
    const auto [page_width, page_height] = get_doc_size(root);
    const double longest = std::max(page_width, page_height);
    // A page 800 px long gets 1600 / 800 = 2 pixels per px. A page 200 px long would get 8 and is
    // held at 6.25, so its picture is 1250 pixels long. The cap takes effect below 256 px.
    const double pixels_per_px = std::min(REALISTIC_PICTURE_MAX_SCALE, REALISTIC_PICTURE_SIDE / longest);
    // The tighter side decides the screen scale: a page of 814 by 453 px gives min(0.5, 1) = 0.5.
    return {place_picture(root, pixels_per_px),
            std::min(PICTURE_BOX.first / page_width, PICTURE_BOX.second / page_height)};
}

RealisticPictures draw_realistic_pictures(const RealisticFrame& frame, const StitchPlan& plan) {
    const PicturePlacement& place = frame.place;
    const auto bytes = [](const RealisticCanvas& canvas) {
        const std::vector<std::uint8_t> png = canvas.png();
        return std::string(png.begin(), png.end());
    };
    // The blocks side by side; the overview draws every block again rather than keeping all
    // the blocks' pictures until the last is done.
    const std::size_t blocks = plan.color_blocks.size();
    RealisticPictures out;
    // Sized before the tasks start, so each one writes to a slot of its own and the vector never
    // moves under them; no lock is needed.
    out.color_blocks.resize(blocks);
    // One task more than there are blocks: with three blocks, tasks 0 to 2 draw one block each and
    // task 3 draws the overview. A plan without blocks still gets an overview, with nothing drawn
    // on it.
    run_in_parallel(blocks + 1, [&](std::size_t k) {
        RealisticCanvas canvas(place.width, place.height, place.to_pixels, frame.screen_scale);
        if (k < blocks) {
            canvas.draw_block(plan[k]);
            out.color_blocks[k] = bytes(canvas);
        } else {
            // In plan order, so later blocks lie over earlier ones as they are sewn.
            for (const ColorBlock& block : plan) canvas.draw_block(block);
            out.overview = bytes(canvas);
        }
    });
    return out;
}

}  // namespace

// Returns only when all pictures are drawn; realistic_pictures_beside is the variant that does not
// wait.
RealisticPictures realistic_pictures(const host::Node& root, const StitchPlan& plan) {
    return draw_realistic_pictures(realistic_frame(root), plan);
}

// Both captures are evaluated in the calling thread, so root and plan are not read after the
// return. An exception while drawing surfaces at get() of the future. Dropping the last copy of
// the future waits for the drawing to end, as std::async with the async policy requires.
std::shared_future<RealisticPictures> realistic_pictures_beside(const host::Node& root, const StitchPlan& plan) {
    // The copy: the page may rename the threads of the plan while the pictures are drawn.
    return std::async(std::launch::async,
                      [frame = realistic_frame(root), plan = plan] { return draw_realistic_pictures(frame, plan); })
        .share();
}

std::string datetimeformat(const std::tm& date, std::string_view format) {
    // The copy also supplies the terminating zero that strftime needs and a string_view does not
    // promise.
    const std::string pattern = format.empty() ? std::string("%Y/%m/%d") : std::string(format);
    // strftime gives 0 both for an empty result and for a short buffer: grow within reason.
    for (std::size_t size = 64; size <= 64 * 1024; size *= 4) {
        std::string out(size, '\0');
        const std::size_t written = std::strftime(out.data(), out.size(), pattern.c_str(), &date);
        // A zero is taken for a truly empty result once the buffer has 64 characters per pattern
        // character. A two-character pattern with no output is tried at 64 and 256, then gives an
        // empty string.
        if (written > 0 || size >= pattern.size() * 64) {
            out.resize(written);
            return out;
        }
    }
    // Reached only by patterns of more than 1024 characters that produced nothing even in the
    // largest buffer of 65536.
    return {};
}

json print_template_values(const StitchPlan& plan, const std::string& svg_overview,
                           const ThreadPalette* selected_palette, const PrintPageSources& sources) {
    const fs::path resources = sources.resources_dir.empty() ? print_folder("resources") : sources.resources_dir;
    const std::tm date = sources.date.value_or(today());
    const ThreadCatalog& catalog = sources.catalog ? *sources.catalog : thread_catalog();

    // An empty plan is not asked for its extent; its page shows 0.00 by 0.00.
    std::pair<double, double> size{0.0, 0.0};
    if (plan.num_stitches() > 0) size = plan.dimensions_mm();

    json blocks = json::array();
    std::size_t index = 0;
    for (const ColorBlock& block : plan) {
        // Braced lists are evaluated from left to right, so index is read before it is raised: the
        // first block gets index 0 and number 1. The zero-based index counts like the server's
        // /realistic/block route. Dividing the thread length by PIXELS_PER_MM and by 1000 turns px
        // into metres.
        json entry{{"index", index},
                   {"number", ++index},
                   {"color", block.color ? thread_values(*block.color) : json(nullptr)},
                   {"num_stitches", block.num_stitches()},
                   {"num_trims", block.num_trims()},
                   {"num_stops", block.num_stops()},
                   {"num_jumps", block.num_jumps()},
                   {"estimated_thread", two_decimals(block.estimated_thread() / PIXELS_PER_MM / 1000.0)},
                   {"svg_preview", block.svg_preview.value_or(std::string())}};
        blocks.push_back(std::move(entry));
    }

    // A braced list made up only of pairs that begin with a text becomes a JSON object, otherwise
    // an array; keep the inner braces when adding entries. The view flags, client and title are
    // fixed starting values, while saved settings come from the server's /settings route.
    return json{
        {"view",
         {{"client_overview", false},
          {"client_detailedview", false},
          {"operator_overview", true},
          {"operator_detailedview", true},
          {"full_page_patternview", false},
          {"show_footer", false},
          {"custom_page", false}}},
        {"logo", {{"src", ""}, {"title", "LOGO"}}},
        {"date", datetimeformat(date)},
        {"client", ""},
        {"job",
         {{"title", ""},
          {"num_colors", plan.num_colors()},
          {"num_color_blocks", plan.num_color_blocks()},
          {"num_stops", plan.num_stops()},
          {"num_trims", plan.num_trims()},
          {"dimensions", {{"width", two_decimals(size.first)}, {"height", two_decimals(size.second)}}},
          {"num_stitches", plan.num_stitches()},
          {"estimated_thread", two_decimals(plan.estimated_thread())}}},
        {"svg_overview", svg_overview},
        {"color_blocks", std::move(blocks)},
        {"palettes", catalog.palette_names()},
        {"selected_palette", selected_palette ? json{{"name", selected_palette->name()}} : json(nullptr)},
        {"languages", available_languages(sources.languages.empty() ? get_languages() : sources.languages, resources)},
    };
}

std::string render_html(const StitchPlan& plan, const std::string& svg_overview, const ThreadPalette* selected_palette,
                        const PrintPageSources& sources) {
    const fs::path templates = sources.templates_dir.empty() ? print_folder("templates") : sources.templates_dir;
    const std::string name = "index.html";
    kainjow::mustache::mustache page(read_text_file(templates / name));
    // Catches errors found while parsing; those that arise during rendering are checked after
    // render.
    if (!page.is_valid()) throw std::runtime_error("error in the print template " + name + ": " + page.error_message());
    // Inserted values are escaped only in markup templates.
    if (!(name.ends_with("html") || name.ends_with("xml")))
        page.set_custom_escape([](const std::string& s) { return s; });

    const std::tm date = sources.date.value_or(today());
    // Copies the previews out of the plan, so each block's svg_preview must be set before this
    // call.
    Data data = to_data(print_template_values(plan, svg_overview, selected_palette, sources));
    // {{#datetimeformat}}%d.%m.%Y{{/datetimeformat}} writes the page's date in that form.
    data.set("datetimeformat", kainjow::mustache::lambda{[date](const std::string& format) {
                 return kainjow::mustache::html_escape(datetimeformat(date, format));
             }});
    // {{#_}}Text{{/_}} writes the translation of the text.
    data.set("_", kainjow::mustache::lambda{[](const std::string& text) { return _(text); }});
    std::string out = page.render(data);
    if (!page.is_valid()) throw std::runtime_error("error in the print template " + name + ": " + page.error_message());
    return out;
}

std::optional<PrintPreview> prepare_print_preview(KorvanellExtension& extension, const PrintPageSources& sources) {
    extension.document->set_selection(std::vector<host::Node>{});
    std::optional<StitchPlan> plan = export_stitch_plan(extension);
    if (!plan) return std::nullopt;

    // Stays empty when the metadata has no palette entry or one that is not a text; the palette is
    // then matched from the blocks' colours. A stored name that the catalogue does not know is not
    // matched again: the palette is null and the page shows none as selected.
    std::optional<std::string> palette_name;
    if (auto value = extension.get_korvanell_metadata().peek("thread-palette"); value && value->is_string())
        palette_name = value->get<std::string>();
    const ThreadCatalog& catalog = sources.catalog ? *sources.catalog : thread_catalog();
    const ThreadPalette* palette =
        palette_name ? catalog.get_palette_by_name(*palette_name) : catalog.match_palette(plan->block_colors());

    PrintPreview preview;
    // Points into the catalogue and is not owned, so a catalogue given in sources must outlive the
    // preview.
    preview.palette = palette;
    // Started first: they are drawn while the rest is made and the server starts, and the page
    // asks for them only when the user ticks its realistic view.
    preview.realistic = realistic_pictures_beside(extension.document->root(), *plan);
    RenderedSvgs plain = render_svgs(*extension.document, *plan, false);
    // The picture thread has its own copy of the plan, made before these texts were stored, so
    // writing here does not race with it. Both bounds are checked because the SVG count comes from
    // the layer's children; a block without a counterpart keeps an absent preview.
    for (std::size_t i = 0; i < plan->color_blocks.size() && i < plain.color_blocks.size(); ++i)
        (*plan)[i].svg_preview = std::move(plain.color_blocks[i]);
    preview.html = render_html(*plan, plain.overview, palette, sources);
    // Moved last, since the previews and the page above are made from it.
    preview.plan = std::move(*plan);
    return preview;
}

void Print::effect() {
    // Without a display no window could keep the command waiting while the page is open.
    if (!display_available()) {
        host::errormsg(_("The print preview needs a display; none is available here."));
        return;
    }
    std::optional<PrintPreview> preview = prepare_print_preview(*this);
    if (!preview) return;

    // The server's /palette route changes the plan in place, so the plan must live as long as the
    // server. Being declared earlier, preview is destroyed after it.
    std::unique_ptr<PrintServer> server =
        create_print_server(std::move(preview->html), get_korvanell_metadata(), preview->plan, preview->realistic);
    server->start();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The wait comes first because the port in the address is known only once the server has bound
    // it. If the server did not start, no browser is opened and no address is reported.
    if (server->wait_until_started() && !open_url(server->url())) {
        host::errormsg(_("Could not open a web browser. Please open this address in your browser:") + " " +
                       server->url());
    }

    // The callbacks hold the local server pointer by reference, so they are valid only until
    // effect returns.
    PrintInfoRequest request;
    request.started = [&server] { return server->started(); };
    // Turns false when the server ends by itself, after the page's shutdown request or when the
    // idle time has run out.
    request.is_alive = [&server] { return server->is_alive(); };
    // Stopping twice does no harm: the stop after the window finds the request loop already ended
    // and returns.
    request.stop = [&server] { server->stop(); };
    if (!open_window(PRINT_INFO_WINDOW, request)) {
        host::errormsg(_("The print preview needs a display; none is available here."));
    }
    // However the window went, nothing may change the document once it goes back to the host.
    server->stop();
}

}  // namespace korvanell
