#pragma once

// The print preview: the design drawn as plain SVG previews and realistic PNG pictures, a
// printable work sheet filled from the template of the resource folder `print`, and the local
// HTTP server that hands both to the user's browser and stores what the page posts.
//
// The command `Print` builds on prepare_print_preview and a PrintPreviewServer (print_server.h)
// that it gets from the print server module (print_server_loader.h), so that the program itself
// never links the HTTP library; the info window comes from the window module. Tools and tests
// use the server directly:
//
//     std::optional<PrintPreview> preview = prepare_print_preview(extension);
//     PrintPreviewServer server(preview->html, extension.get_korvanell_metadata(), preview->plan,
//                               preview->realistic_overview_png, preview->realistic_color_block_pngs);
//     server.start();
//     if (server.wait_until_started()) open the browser on server.url();

#include <ctime>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/document.h"
#include "lib/extensions/base.h"
#include "lib/metadata.h"
#include "lib/stitch_plan/realistic_raster.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/threads/catalog.h"

namespace korvanell {

class KorvanellExtension;

// ---------------------------------------------------------------------------------------
// Previews and page

// Every element of the tree below `root` (itself included) loses its namespace, so that it is
// written with its local name alone; attributes and their prefixes stay. The root keeps (or
// gets) SVG as its default namespace, so that the written text still reads as SVG.
void strip_namespaces(host::Node root);

struct RenderedSvgs {
    std::string overview;
    std::vector<std::string> color_blocks;  // one per colour block, in plan order
};

// The plan drawn into a copy of the document (plain or realistic stitches, jumps drawn, no
// command symbols), the document's own drawing taken out: the top-level groups, paths,
// circles, ellipses, rectangles and texts go; definitions, metadata, the named view and other
// elements stay. The overview holds the whole stitch-plan layer, each block text the layer
// with only that block's group. The texts carry no XML declaration and write every character
// outside ASCII as a numeric character reference. The document's tree is left unchanged.
RenderedSvgs render_svgs(host::Document& document, const StitchPlan& plan, bool realistic);

// The realistic pictures of the page as PNG files: the plan's realistic stitches, each shaded on
// its own, on the document's page (preserveAspectRatio placing the viewBox as a browser does)
// with nothing else drawn. The longer side gets REALISTIC_PICTURE_SIDE pixels, at most
// REALISTIC_PICTURE_MAX_SCALE per px, sharp enough for a page printed on paper. The shading is
// that of the page on a screen, where print.css fits the overview into a box of
// PICTURE_BOX (CSS px, width and height); the browser draws the blocks' pictures at that
// scale too, before it fits them into their lower boxes.
inline constexpr double REALISTIC_PICTURE_SIDE = 1600;
inline constexpr double REALISTIC_PICTURE_MAX_SCALE = 6.25;  // 600 dpi
inline constexpr std::pair<double, double> PICTURE_BOX{407, 453};
RealisticPictures realistic_pictures(const host::Node& root, const StitchPlan& plan);
// The same pictures drawn on a thread of their own from a copy of the plan, so that the page can
// be served before they are done; the page's frame is taken from `root` before this returns.
std::shared_future<RealisticPictures> realistic_pictures_beside(const host::Node& root, const StitchPlan& plan);

// `format` applied to the calendar date with the usual strftime conversions; an empty format
// means "%Y/%m/%d".
std::string datetimeformat(const std::tm& date, std::string_view format = "%Y/%m/%d");

// Where the page's template and resources come from, and what the page is given besides the
// plan.
struct PrintPageSources {
    std::filesystem::path templates_dir;     // empty: `templates` of the resource folder `print`
    std::filesystem::path resources_dir;     // empty: `resources` of the resource folder `print`
    std::vector<std::string> languages;      // empty: the user's languages ("C" included)
    std::optional<std::tm> date;             // absent: today
    const ThreadCatalog* catalog = nullptr;  // the palette names; null: the process's catalogue
};

// The values the page template receives, as JSON (the test of what the page is given, and the
// data the template engine renders).
nlohmann::ordered_json print_template_values(const StitchPlan& plan, const std::string& svg_overview,
                                             const ThreadPalette* selected_palette,
                                             const PrintPageSources& sources = {});

// The filled page `index.html` of the templates folder. A missing template or an error in it
// throws std::runtime_error.
std::string render_html(const StitchPlan& plan, const std::string& svg_overview, const ThreadPalette* selected_palette,
                        const PrintPageSources& sources = {});

// Everything the print command computes before it starts the server.
struct PrintPreview {
    StitchPlan plan;                         // threads named, each block's plain preview in svg_preview
    const ThreadPalette* palette = nullptr;  // the palette that named the threads, if any
    std::string html;
    std::shared_future<RealisticPictures> realistic;  // still being drawn (realistic_pictures_beside)
};

// The selection cleared (the whole design is always printed), the elements' stitch plan with
// the document's lengths, the threads named, the previews drawn and the page filled. Nothing
// when there is nothing to embroider; the no-elements messages have then been written.
std::optional<PrintPreview> prepare_print_preview(KorvanellExtension& extension, const PrintPageSources& sources = {});

// ---------------------------------------------------------------------------------------
// Command

// The command `print`: the previews and page, the server started (from its module), the
// browser opened on it, and a small window kept open while the page is shown. When the window
// has gone the server has stopped, so the document, with what the page stored in its
// metadata, goes back to the host unchanged by anything later.
class Print : public KorvanellExtension {
public:
    static constexpr bool OPENS_WINDOW = true;
    void effect() override;
};

}  // namespace korvanell
