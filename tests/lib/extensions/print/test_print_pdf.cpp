#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <httplib.h>

#include "host/document.h"
#include "host/json.h"
#include "lib/extensions/print/print_pdf.h"
#include "lib/extensions/print/print_server.h"
#include "lib/metadata.h"
#include "lib/stitch_plan/stitch_plan.h"
#include "lib/threads/catalog.h"
#include "tests/lib/extensions/command_support.h"
#include "tests/lib/support.h"

namespace korvanell {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// A connection of the test's own, for requests that a client library would not send.
class RawConnection {
public:
    // A receive waits at most `wait` for each piece of the answer.
    RawConnection(int port, std::chrono::milliseconds wait) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        timeval timeout{};
        timeout.tv_sec = static_cast<time_t>(wait.count() / 1000);
        timeout.tv_usec = static_cast<suseconds_t>(wait.count() % 1000 * 1000);
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool send(const std::string& bytes) {
        return connected_ &&
               ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    bool connected() const { return connected_; }
    // Whether the server has closed the connection; waits for that as long as a receive.
    bool closed_by_server() {
        char byte;
        for (;;) {
            const ssize_t n = ::recv(fd_, &byte, 1, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
            if (n < 0) return false;
        }
    }
    // The same without waiting.
    bool closed_now() {
        char byte;
        const ssize_t n = ::recv(fd_, &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    // What comes until the text `end` has come, the server closes the connection, or it stays
    // silent too long.
    std::string receive_until(std::string_view end) {
        std::string answer;
        char byte;
        while (!answer.ends_with(end) && ::recv(fd_, &byte, 1, 0) == 1) answer += byte;
        return answer;
    }
    // Everything until the server closes the connection, or until it stays silent too long.
    std::string receive() {
        std::string answer;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(n));
        return answer;
    }

private:
    int fd_;
    bool connected_ = false;
};

// Sends the bytes on a connection of its own and gives back the whole answer.
std::string raw_request(int port, const std::string& bytes, std::chrono::milliseconds wait = 10s) {
    RawConnection connection(port, wait);
    return connection.send(bytes) ? connection.receive() : std::string();
}

// Three blocks of three colours, a few stitches each.
StitchPlan three_block_plan() {
    StitchPlan plan;
    plan.new_color_block(ThreadColor("#ff0000"),
                         {Stitch(0, 0, StitchOptions().set_jump()), Stitch(10, 0), Stitch(10, 10)});
    plan.new_color_block(ThreadColor("#00ff00"),
                         {Stitch(20, 0, StitchOptions().set_jump()), Stitch(30, 0), Stitch(30, 10)});
    plan.new_color_block(ThreadColor("#0000ff"),
                         {Stitch(40, 0, StitchOptions().set_jump()), Stitch(50, 0), Stitch(50, 10)});
    return plan;
}

// The document's own drawing sits at the top level beside definitions, metadata, the named
// view and a polygon; its layer has a transform that the previews must not take over.
const std::string DRAWING =
    std::string(test::SVG_HEAD) +
    "width='100mm' height='100mm' viewBox='0 0 100 100'>"
    "<defs id='defs'><linearGradient id='grad'/></defs>"
    "<sodipodi:namedview id='view'/>"
    "<metadata id='meta'><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
    "<g id='layer' inkscape:groupmode='layer' transform='translate(5,5)'>"
    "<path id='shape' d='M 0,0 L 10,10' style='stroke:#ff0000'/></g>"
    "<path id='loose' d='M 0,0 L 1,1'/><circle id='c' r='2'/><ellipse id='e' rx='1' ry='2'/>"
    "<rect id='r' width='2' height='2'/><text id='t'>Gr\xc3\xbc\xc3\x9f"
    "e</text>"
    "<polygon id='poly' points='0,0 1,0 1,1'/>"
    "</svg>";

TEST(PrintPreviewRender, EachBlockTextHoldsTheLayerWithThatBlockAlone) {
    auto doc = host::Document::parse(DRAWING);
    const std::string before = doc->to_string();
    const StitchPlan plan = three_block_plan();
    for (bool realistic : {false, true}) {
        SCOPED_TRACE(realistic ? "realistic" : "plain");
        const RenderedSvgs svgs = render_svgs(*doc, plan, realistic);
        ASSERT_EQ(svgs.color_blocks.size(), 3u);

        std::vector<std::string> texts = svgs.color_blocks;
        texts.push_back(svgs.overview);
        for (const std::string& text : texts) {
            // A whole SVG without declaration, in the SVG namespace, written without prefixes.
            EXPECT_TRUE(text.starts_with("<svg")) << text.substr(0, 80);
            EXPECT_NE(text.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
            EXPECT_EQ(text.find("<svg:"), std::string::npos);
            EXPECT_EQ(text.find("<sodipodi:"), std::string::npos);
            EXPECT_NE(text.find("style=\"overflow:visible;\""), std::string::npos);
            EXPECT_NE(text.find("id=\"defs\""), std::string::npos);
            EXPECT_NE(text.find("<namedview id=\"view\""), std::string::npos);
            EXPECT_NE(text.find("id=\"meta\""), std::string::npos);
            EXPECT_NE(text.find("id=\"poly\""), std::string::npos);
            for (const char* gone : {"id=\"layer\"", "id=\"loose\"", "id=\"c\"", "id=\"e\"", "id=\"r\"", "id=\"t\""})
                EXPECT_EQ(text.find(gone), std::string::npos) << gone;
            // Every character outside ASCII is a reference.
            EXPECT_TRUE(
                std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
            auto copy = host::Document::parse(text);
            const host::Node layer = copy->get_element_by_id("__korvanell_stitch_plan__");
            ASSERT_TRUE(layer);
            EXPECT_FALSE(layer.has("transform"));
        }
        for (std::size_t i = 0; i < 3; ++i) {
            auto copy = host::Document::parse(svgs.color_blocks[i]);
            const auto groups = copy->get_element_by_id("__korvanell_stitch_plan__").children();
            ASSERT_EQ(groups.size(), 1u);
            EXPECT_EQ(groups[0].id(), "__color_block_" + std::to_string(i) + "__");
        }
        auto overview = host::Document::parse(svgs.overview);
        EXPECT_EQ(overview->get_element_by_id("__korvanell_stitch_plan__").children().size(), 3u);
    }
    EXPECT_EQ(doc->to_string(), before);
}

TEST(PrintPreviewRender, NonAsciiTextBecomesCharacterReferences) {
    auto doc = host::Document::parse(std::string(test::SVG_HEAD) +
                                     "><defs><text id='d'>\xc3\xa9\xe2\x82\xac\xf0\x9f\xa7\xb5</text></defs></svg>");
    StitchPlan plan;
    plan.new_color_block(ThreadColor("#000000"), {Stitch(0, 0), Stitch(10, 0)});
    const std::string overview = render_svgs(*doc, plan, false).overview;
    EXPECT_NE(overview.find("&#233;&#8364;&#129525;"), std::string::npos) << overview;
}

TEST(PrintPreviewRender, StripNamespacesKeepsAttributePrefixesAndMakesSvgTheDefault) {
    // The root uses a prefix for SVG, so nothing declares SVG as the default namespace yet.
    auto doc = host::Document::parse(
        "<svg:svg xmlns:svg='http://www.w3.org/2000/svg' xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape'>"
        "<svg:g inkscape:label='L'><svg:path d='M 0,0'/></svg:g></svg:svg>");
    strip_namespaces(doc->root());
    const std::string text = doc->root().to_string();
    EXPECT_NE(text.find("<g inkscape:label=\"L\"><path d=\"M 0,0\"/></g>"), std::string::npos) << text;
    auto again = host::Document::parse(text);
    EXPECT_TRUE(again->root().has_tag("svg:svg"));
}

TEST(PrintPreviewPage, DateFormats) {
    std::tm date{};
    date.tm_year = 2026 - 1900;
    date.tm_mon = 2;
    date.tm_mday = 7;
    const struct {
        const char* format;
        const char* text;
    } cases[] = {{"", "2026/03/07"},
                 {"%Y/%m/%d", "2026/03/07"},
                 {"%d.%m.%Y", "07.03.2026"},
                 {"no conversions", "no conversions"}};
    for (const auto& c : cases) EXPECT_EQ(datetimeformat(date, c.format), c.text) << c.format;
}

struct PageFixture : ::testing::Test {
    test::TempDir dir{"print-page"};
    PrintPageSources sources;
    std::unique_ptr<ThreadCatalog> catalog;

    void SetUp() override {
        fs::create_directories(dir.file("templates"));
        fs::create_directories(dir.file("resources"));
        dir.write("resources/de_DE.css", "");
        dir.write("resources/C.css", "");
        fs::create_directories(dir.file("palettes"));
        dir.write("palettes/Korvanell B.gpl", "GIMP Palette\nName: Korvanell: B\nColumns: 4\n#\n255 0 0\tRot B-1\n");
        dir.write("palettes/Korvanell A.gpl", "GIMP Palette\nName: Korvanell: A\nColumns: 4\n#\n250 0 0\tRed A-1\n");
        catalog = std::make_unique<ThreadCatalog>(std::vector<fs::path>{dir.file("palettes")});
        sources.templates_dir = dir.file("templates");
        sources.resources_dir = dir.file("resources");
        sources.languages = {"fr_FR", "de_DE", "C"};
        std::tm date{};
        date.tm_year = 2026 - 1900;
        date.tm_mon = 11;
        date.tm_mday = 24;
        sources.date = date;
        sources.catalog = catalog.get();
    }
};

TEST_F(PageFixture, TemplateValuesDescribeThePlan) {
    StitchPlan plan = three_block_plan();
    plan[0].svg_preview = "<svg id='b0'/>";
    const json values = print_template_values(plan, "<svg/>", nullptr, sources);
    EXPECT_EQ(values["languages"], json({"de_DE", "C"}));
    EXPECT_EQ(values["palettes"], json({"A", "B"}));
    EXPECT_TRUE(values["selected_palette"].is_null());
    EXPECT_EQ(values["date"], "2026/12/24");
    EXPECT_EQ(values["job"]["num_color_blocks"], 3);
    EXPECT_EQ(values["job"]["num_colors"], 3);
    EXPECT_EQ(values["view"]["operator_overview"], true);
    EXPECT_EQ(values["view"]["client_overview"], false);
    ASSERT_EQ(values["color_blocks"].size(), 3u);
    EXPECT_EQ(values["color_blocks"][0]["svg_preview"], "<svg id='b0'/>");
    EXPECT_EQ(values["color_blocks"][2]["index"], 2);
    EXPECT_EQ(values["color_blocks"][2]["color"]["hex"], "#0000FF");
    // A thread the palette has not named yet has no name.
    EXPECT_TRUE(values["color_blocks"][1]["color"]["name"].is_null());
}

TEST_F(PageFixture, RenderEscapesValuesTranslatesAndFormatsTheDate) {
    dir.write(
        "templates/index.html",
        "<p>{{#_}}Stitches{{/_}}: {{job.num_stitches}}</p>"
        "<p>{{#datetimeformat}}%d.%m.%Y{{/datetimeformat}}</p>"
        "<img data-svg=\"{{svg_overview}}\">"
        "{{#languages}}[{{.}}]{{/languages}}"
        "{{#selected_palette}}<b>{{name}}</b>{{/selected_palette}}{{^selected_palette}}<i>none</i>{{/selected_palette}}"
        "{{#color_blocks}}<s>{{number}}:{{color.name}}</s>{{/color_blocks}}");
    StitchPlan plan = three_block_plan();
    ThreadCatalog::apply_palette(plan.block_colors(), *catalog->get_palette_by_name("A"));
    std::string page = render_html(plan, "<svg onload=\"x\">&</svg>", nullptr, sources);
    EXPECT_NE(page.find("<p>Stitches: 9</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("<p>24.12.2026</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("data-svg=\"&lt;svg onload=&quot;x&quot;&gt;&amp;&lt;/svg&gt;\""), std::string::npos) << page;
    EXPECT_NE(page.find("[de_DE][C]"), std::string::npos);
    EXPECT_NE(page.find("<i>none</i>"), std::string::npos);
    EXPECT_NE(page.find("<s>1:Red</s><s>2:Red</s><s>3:Red</s>"), std::string::npos) << page;

    page = render_html(plan, "", catalog->get_palette_by_name("B"), sources);
    EXPECT_NE(page.find("<b>B</b>"), std::string::npos);
}

TEST_F(PageFixture, MissingOrBrokenTemplateFails) {
    EXPECT_THROW(render_html(three_block_plan(), "", nullptr, sources), std::runtime_error);
    dir.write("templates/index.html", "{{#open}} never closed");
    EXPECT_THROW(render_html(three_block_plan(), "", nullptr, sources), std::runtime_error);
}

TEST(PrintPreviewServerParts, KeysIndexesAndResourcePaths) {
    const struct {
        const char* key;
        bool ok;
    } keys[] = {{"operator", true},    {"thread-palette", true}, {"_x.1", true},
                {"caf\xc3\xa9", true}, {"1bad", false},          {"", false},
                {"a:b", false},        {"a b", false},           {"-x", false},
                {"\xc3\x97x", false},  {"x\xff", false}};
    for (const auto& k : keys) EXPECT_EQ(PrintPreviewServer::is_ncname(k.key), k.ok) << k.key;

    EXPECT_EQ(PrintPreviewServer::parse_block_index("2", 3), 2u);
    EXPECT_EQ(PrintPreviewServer::parse_block_index("002", 3), 2u);
    EXPECT_EQ(PrintPreviewServer::parse_block_index("3", 3), std::nullopt);
    EXPECT_EQ(PrintPreviewServer::parse_block_index("99999999999999999999999999999", 3), std::nullopt);
    EXPECT_EQ(PrintPreviewServer::parse_block_index("", 3), std::nullopt);
}

// Waits up to `limit` for `condition`; whether it came.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A live server on a document and a plan of three blocks. Its idle count runs on a clock that
// moves only when the test moves it.
struct ServerFixture : ::testing::Test {
    test::TempDir dir{"print-server"};
    std::unique_ptr<host::Document> doc;
    StitchPlan plan = three_block_plan();
    std::unique_ptr<ThreadCatalog> catalog;
    std::atomic<long long> clock_ms{0};  // outlives the server, which reads it
    std::unique_ptr<PrintPreviewServer> server;
    std::unique_ptr<httplib::Client> client;

    void SetUp() override {
        doc = host::Document::parse(DRAWING);
        fs::create_directories(dir.file("print/resources/sub"));
        fs::create_directories(dir.file("user"));
        dir.write("print/resources/print.css", "body{}");
        dir.write("print/secret.txt", "secret");
        fs::create_symlink(dir.file("print/secret.txt"), dir.file("print/resources/link.txt"));
        fs::create_directories(dir.file("palettes"));
        dir.write("palettes/Korvanell A.gpl",
                  "GIMP Palette\nName: Korvanell: A\nColumns: 4\n#\n250 0 0\tRed A-1\n0 250 0\tGreen A-2\n0 0 "
                  "250\tBlue A-3\n");
        catalog = std::make_unique<ThreadCatalog>(std::vector<fs::path>{dir.file("palettes")});
    }

    // Without `pictures` the realistic pictures are ready from the start.
    void start(std::chrono::milliseconds poll = 20ms, std::chrono::milliseconds idle = 600ms,
               std::shared_future<RealisticPictures> pictures = {},
               const std::function<void(PrintServerOptions&)>& adjust = {}) {
        PrintServerOptions options;
        options.poll_interval = poll;
        options.idle_timeout = idle;
        options.clock = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clock_ms)); };
        options.resources_dir = dir.file("print/resources");
        options.defaults_file = dir.file("user/print_settings.json");
        options.catalog = catalog.get();
        if (adjust) adjust(options);
        if (pictures.valid())
            server = std::make_unique<PrintPreviewServer>("<html>page</html>", KorvanellMetadata(doc->root()), plan,
                                                          pictures, options);
        else
            server =
                std::make_unique<PrintPreviewServer>("<html>page</html>", KorvanellMetadata(doc->root()), plan, "png o",
                                                     std::vector<std::string>{"png 0", "png 1", "png 2"}, options);
        server->start();
        ASSERT_TRUE(server->wait_until_started());
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        client->set_connection_timeout(10);
        client->set_read_timeout(20);
    }

    void advance(std::chrono::milliseconds by) { clock_ms += by.count(); }

    // The whole answer to a ping on a connection of its own, as a browser opens more.
    std::string ping_on_a_new_connection() {
        return raw_request(server->port(),
                           "GET /ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
                               "\r\nConnection: close\r\n\r\n",
                           30s);
    }

    // Waits until no request is under way: the last one's answer has restarted the idle count.
    void settle() {
        ASSERT_TRUE(eventually([&] { return !server->request_under_way(); }));
    }

    std::string metadata_text() { return doc->get_element_by_id("meta").to_string(); }

    httplib::Result post(const std::string& path, const std::string& body, httplib::Headers headers = {}) {
        return client->Post(path, headers, body, "application/json");
    }

    // Waits up to `limit` for the server to stop; whether it did.
    bool stops_within(std::chrono::milliseconds limit = 30s) {
        return eventually([&] { return !server->is_alive(); }, limit);
    }
};

TEST_F(ServerFixture, SettingsRoundTripThroughTheDocument) {
    start(1s, 10s);
    auto r = post("/settings/operator", R"({"value":"Ann"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "OK");
    EXPECT_NE(metadata_text().find("<korvanell:operator>\"Ann\"</korvanell:operator>"), std::string::npos);
    r = client->Get("/settings/operator");
    EXPECT_EQ(r->body, "\"Ann\"");
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");

    // A read of a missing key answers null and adds nothing.
    const std::string before = metadata_text();
    r = client->Get("/settings/nokey");
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "null");
    EXPECT_EQ(metadata_text(), before);

    // The defaults file under the metadata: the metadata wins.
    dir.write("user/print_settings.json", R"({"operator":"Bob","paper":"A4"})");
    r = client->Get("/settings");
    const json settings = host::json_loads(r->body);
    EXPECT_EQ(settings["operator"], "Ann");
    EXPECT_EQ(settings["paper"], "A4");
    EXPECT_EQ(settings["min_stitch_len_mm"], 0.1);

    r = post("/defaults", R"({"value":{"paper":"Letter"}})");
    EXPECT_EQ(r->status, 200);
    std::ifstream in(dir.file("user/print_settings.json"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"paper": "Letter"})");

    // A defaults file that holds no object fails the merged read and nothing else.
    dir.write("user/print_settings.json", "[1]");
    EXPECT_EQ(client->Get("/settings")->status, 500);
    EXPECT_EQ(client->Get("/ping")->body, "pong");
}

// Requests that come in pieces, or several in one piece, are each read to their length.
TEST_F(ServerFixture, RequestsAreReadToTheirLengths) {
    start(1s, 10s);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server->port()) + "\r\n";
    const auto head = [&](const std::string& key, std::size_t length, const std::string& more = "") {
        return "POST /settings/" + key + " HTTP/1.1\r\n" + host + more +
               "Content-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    };
    const std::string one = R"({"value":1})", two = R"({"value":"two"})";
    const std::string answers =
        raw_request(server->port(), head("a", one.size()) + one + head("b", two.size()) + two +
                                        "GET /settings/b HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n");
    std::size_t answered = 0;
    for (std::size_t at = 0; (at = answers.find("HTTP/1.1 200", at)) != std::string::npos; ++at) ++answered;
    EXPECT_EQ(answered, 3u) << answers;
    EXPECT_TRUE(answers.ends_with("\"two\"")) << answers;
    EXPECT_EQ(client->Get("/settings/a")->body, "1");

    // A client that waits to be asked for its body is asked, and sends it in pieces.
    RawConnection asking(server->port(), 20s);
    ASSERT_TRUE(asking.send(head("c", two.size(), "Expect: 100-continue\r\nConnection: close\r\n")));
    const std::string asked = asking.receive_until("\r\n\r\n");
    EXPECT_TRUE(asked.starts_with("HTTP/1.1 100")) << asked;
    ASSERT_TRUE(asking.send(two.substr(0, 5)));
    ASSERT_TRUE(asking.send(two.substr(5)));
    const std::string answer = asking.receive();
    EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
    EXPECT_TRUE(answer.ends_with("OK")) << answer;
    EXPECT_EQ(client->Get("/settings/c")->body, "\"two\"");
}

TEST_F(ServerFixture, RefusedRequestsChangeNothing) {
    start(1s, 10s);
    dir.write("user/print_settings.json", R"({"paper":"A4"})");
    const std::string before = metadata_text();
    const std::string port = std::to_string(server->port());
    const struct {
        const char* what;
        std::string path;
        std::string body;
        httplib::Headers headers;
        int status;
    } cases[] = {
        {"foreign origin", "/settings/pwned", R"({"value":1})", {{"Origin", "http://evil.example"}}, 403},
        {"null origin", "/settings/pwned", R"({"value":1})", {{"Origin", "null"}}, 403},
        {"foreign host", "/settings/pwned", R"({"value":1})", {{"Host", "evil.example:" + port}}, 403},
        {"host without our port", "/settings/pwned", R"({"value":1})", {{"Host", "127.0.0.1"}}, 403},
        {"no json", "/settings/pwned", "value=1", {}, 400},
        {"no name", "/settings/1bad", R"({"value":1})", {}, 400},
        {"no value member", "/settings/pwned", R"({"other":1})", {}, 500},
        {"foreign origin defaults", "/defaults", R"({"value":{}})", {{"Origin", "http://evil.example"}}, 403},
        {"foreign origin printing", "/printing/start", "", {{"Origin", "http://evil.example"}}, 403},
        {"too large", "/defaults", R"({"value":")" + std::string(2 * 1024 * 1024, 'x') + R"("})", {}, 413},
        {"unknown palette", "/palette", R"({"name":"nope"})", {}, 500},
    };
    for (const auto& c : cases) {
        auto r = post(c.path, c.body, c.headers);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what;
    }
    // A body in chunks is not read.
    const std::string chunked =
        raw_request(server->port(), "POST /settings/pwned HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                        "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                                        "b\r\n{\"value\":1}\r\n0\r\n\r\n");
    EXPECT_TRUE(chunked.starts_with("HTTP/1.1 411")) << chunked;
    EXPECT_EQ(metadata_text(), before);
    std::ifstream in(dir.file("user/print_settings.json"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"paper":"A4"})");
    // The own names are accepted.
    EXPECT_EQ(client->Get("/ping", {{"Host", "localhost:" + port}, {"Origin", "http://localhost:" + port}})->status,
              200);
    // Another site's printing start left the idle count running.
    settle();
    advance(11s);
    EXPECT_TRUE(server->idle_expired());
}

TEST_F(ServerFixture, RoutesAnswerWithTheirContent) {
    start(1s, 10s);
    const struct {
        std::string path;
        int status;
        std::string body;
        std::string type;
    } cases[] = {
        {"/", 200, "<html>page</html>", "text/html; charset=utf-8"},
        {"/ping", 200, "pong", "text/html; charset=utf-8"},
        {"/realistic/overview", 200, "png o", "image/png"},
        {"/realistic/block2", 200, "png 2", "image/png"},
        {"/realistic/block3", 500, "", ""},
        {"/realistic/block18446744073709551617", 500, "", ""},
        {"/realistic/blockx", 404, "", ""},
        {"/resources/print.css", 200, "body{}", "text/css; charset=utf-8"},
        {"/resources/missing.css", 404, "", ""},
        {"/resources/../secret.txt", 404, "", ""},
        {"/resources/%2e%2e/secret.txt", 404, "", ""},
        {"/resources/sub/%2E%2E/%2e%2e/secret.txt", 404, "", ""},
        {"/resources/link.txt", 404, "", ""},
        {"/resources/sub", 404, "", ""},
        {"/nothing", 404, "", ""},
        // They change the server's state: posts only.
        {"/printing/start", 405, "", ""},
        {"/printing/end", 405, "", ""},
    };
    for (const auto& c : cases) {
        auto r = client->Get(c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path;
        if (c.status != 200) continue;
        EXPECT_EQ(r->body, c.body) << c.path;
        EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.path;
    }
    EXPECT_EQ(client->Get("/resources/print.css")->get_header_value("Cache-Control"), "max-age=1");
    // The pictures may run nothing, should anybody open them as pages.
    EXPECT_NE(client->Get("/realistic/block0")->get_header_value("Content-Security-Policy").find("sandbox"),
              std::string::npos);
    EXPECT_EQ(post("/ping", "{}")->status, 405);
    for (const char* path : {"/printing/start", "/printing/end"}) {
        const auto r = post(path, "");
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
        EXPECT_EQ(r->body, "OK") << path;
    }
    EXPECT_EQ(client->Delete("/settings/operator")->status, 405);
    EXPECT_EQ(client->Get("/shutdown")->status, 405);
}

TEST_F(ServerFixture, PaletteRenamesThreadsAndDropsThreadSettings) {
    start(1s, 10s);
    KorvanellMetadata metadata(doc->root());
    metadata.set("color-0", "x");
    metadata.set("thread-3", "y");
    auto threads = host::json_loads(client->Get("/threads")->body);
    EXPECT_EQ(threads[0], json({{"hex", "FF0000"}, {"name", nullptr}, {"manufacturer", nullptr}, {"number", nullptr}}));

    EXPECT_EQ(post("/palette", R"({"name":"A"})")->status, 200);
    threads = host::json_loads(client->Get("/threads")->body);
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_EQ(threads[0]["name"], "Red");
    EXPECT_EQ(threads[0]["number"], "A-1");
    EXPECT_EQ(threads[2]["name"], "Blue");
    EXPECT_EQ(threads[2]["hex"], "0000FF");
    const std::vector<std::string> keys = metadata.keys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "color-0"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "thread-3"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "min_stitch_len_mm"), 1);
    EXPECT_EQ(metadata.peek("thread-palette"), json("A"));
}

TEST_F(ServerFixture, IdleServerStopsOnlyAfterItsFirstRequest) {
    start(20ms, 600ms);
    // No request yet: no idle count.
    advance(1h);
    EXPECT_FALSE(server->idle_expired());
    EXPECT_TRUE(server->is_alive());
    // Each request restarts the count.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(client->Get("/ping")->status, 200);
        settle();
        advance(500ms);
        EXPECT_FALSE(server->idle_expired()) << i;
    }
    EXPECT_TRUE(server->is_alive());
    // Silence stops it.
    advance(101ms);
    EXPECT_TRUE(stops_within());
    EXPECT_TRUE(server->started());
}

TEST_F(ServerFixture, PrintingSuspendsTheIdleCount) {
    start(20ms, 600ms);
    ASSERT_EQ(post("/printing/start", "")->status, 200);
    // A ping the page sent just before the dialog opened arrives after the start.
    ASSERT_EQ(client->Get("/ping")->status, 200);
    settle();
    advance(1h);
    EXPECT_FALSE(server->idle_expired());
    ASSERT_TRUE(server->is_alive());
    const auto end = post("/printing/end", "");
    ASSERT_TRUE(end);
    ASSERT_EQ(end->status, 200);
    settle();
    advance(601ms);
    EXPECT_TRUE(stops_within());
}

TEST_F(ServerFixture, ShutdownAndStop) {
    start(20ms, 10s);
    // A POST without any length header has no body: it is answered, not refused.
    const std::string answer =
        raw_request(server->port(), "POST /shutdown HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
                                        "\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_TRUE(answer.ends_with("Closing...<br/><br/>It is safe to close this window now.")) << answer;
    EXPECT_TRUE(stops_within());
    // Stopping again returns at once.
    server->stop();
    server->stop();
    EXPECT_FALSE(server->is_alive());
}

TEST_F(ServerFixture, PutAndPatchWithoutLengthAreRefusedAtOnce) {
    start(20ms, 300ms);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server->port()) + "\r\nConnection: close\r\n";
    // Without a length the request has no body: the same answer as with an empty one, before the
    // idle count could stop the server under the waiting client.
    for (const char* method : {"PUT", "PATCH"}) {
        for (const char* length : {"", "Content-Length: 0\r\n"}) {
            const auto begin = std::chrono::steady_clock::now();
            const std::string answer =
                raw_request(server->port(),
                            std::string(method) + " /settings/operator HTTP/1.1\r\n" + host + length + "\r\n", 20s);
            EXPECT_TRUE(answer.starts_with("HTTP/1.1 405")) << method << " " << length << answer;
            // Well before a body read would give up (5 s).
            EXPECT_LT(std::chrono::steady_clock::now() - begin, 4s) << method << " " << length;
        }
    }
    EXPECT_TRUE(server->is_alive());
}

TEST_F(ServerFixture, ARequestInProgressKeepsTheServerAlive) {
    start(20ms, 300ms);
    ASSERT_EQ(client->Get("/ping")->status, 200);
    // The body comes long after the idle time: the request is answered, and the count starts
    // again from its answer.
    const std::string body = R"({"value":"Ann"})";
    RawConnection slow(server->port(), 20s);
    ASSERT_TRUE(slow.send("POST /settings/operator HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
                          "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n"));
    ASSERT_TRUE(eventually([&] { return server->request_under_way(); }));
    advance(1h);
    EXPECT_FALSE(server->idle_expired());
    ASSERT_TRUE(slow.send(body));
    const std::string answer = slow.receive();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_TRUE(answer.ends_with("OK")) << answer;
    const auto ping = client->Get("/ping");
    ASSERT_TRUE(ping) << "the server stopped under the request";
    EXPECT_EQ(ping->status, 200);
    settle();
    advance(301ms);
    EXPECT_TRUE(stops_within());
}

TEST_F(ServerFixture, PicturesStillBeingDrawnHoldUpOnlyTheirOwnRequests) {
    std::promise<RealisticPictures> drawing;
    start(20ms, 300ms, drawing.get_future().share());
    httplib::Client picture_client("127.0.0.1", server->port());
    picture_client.set_read_timeout(30);
    auto picture = std::async(std::launch::async, [&] { return picture_client.Get("/realistic/block1"); });
    ASSERT_TRUE(eventually([&] { return server->request_under_way(); }));
    // The page and its other routes are answered while the picture's request waits.
    const auto page = client->Get("/");
    ASSERT_TRUE(page) << "the page waited for the pictures";
    EXPECT_EQ(page->body, "<html>page</html>");
    EXPECT_EQ(client->Get("/threads")->status, 200);
    // The waiting request keeps the server alive past the idle time.
    advance(1h);
    EXPECT_FALSE(server->idle_expired());
    EXPECT_TRUE(server->is_alive());
    ASSERT_EQ(picture.wait_for(0s), std::future_status::timeout);
    drawing.set_value({"png o", {"png 0", "png 1", "png 2"}});
    const auto answer = picture.get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "png 1");
    settle();
    advance(301ms);
    EXPECT_TRUE(stops_within());
}

TEST_F(ServerFixture, StopEndsAServerWithAnOpenConnection) {
    start(1s, 10s);
    ASSERT_EQ(client->Get("/ping")->status, 200);  // the client keeps its connection
    client->set_keep_alive(true);
    ASSERT_EQ(client->Get("/ping")->status, 200);
    const auto begin = std::chrono::steady_clock::now();
    server->stop();
    EXPECT_FALSE(server->is_alive());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
}

namespace {

// Where slow clients dawdle: in a request's head, or in its body after a whole head.
enum class Dawdle { head, body };

// Clients that send a request a byte at a time, each byte well within any wait for the next
// one, on connections of their own: the head of a GET, or the body of a POST whose head they
// send whole. With `reconnect` a client whose connection the server has closed opens a new one,
// as one that keeps trying would. They stop when told, when the server has closed every
// connection (without `reconnect`), or after a minute.
class SlowClients {
public:
    SlowClients(int port, int count, Dawdle dawdle = Dawdle::head, bool reconnect = false)
        : port_(port), reconnect_(reconnect) {
        const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
        if (dawdle == Dawdle::head) {
            trickled_ = "GET /ping HTTP/1.1\r\n" + host + "X-Slow: ";
        } else {
            whole_ = "POST /settings/operator HTTP/1.1\r\n" + host +
                     "Content-Type: application/json\r\nContent-Length: 100000\r\n\r\n";
            trickled_ = R"({"value":")";
        }
        for (int i = 0; i < count; ++i) clients_.push_back(open());
        sender_ = std::thread([this] {
            const auto give_up = std::chrono::steady_clock::now() + 60s;
            while (!stop_ && std::chrono::steady_clock::now() < give_up) {
                std::size_t open_now = 0;
                for (Client& c : clients_) {
                    if (c.connection->closed_now()) {
                        if (!reconnect_) continue;
                        c = open();
                    }
                    ++open_now;
                    c.connection->send(std::string(1, c.sent < trickled_.size() ? trickled_[c.sent] : 'x'));
                    ++c.sent;
                }
                started_ = true;
                if (open_now == 0) {
                    all_closed_ = true;
                    return;
                }
                // The pace of the simulated clients.
                std::this_thread::sleep_for(100ms);
            }
        });
    }
    ~SlowClients() { stop(); }

    bool started() const { return started_; }
    // Waits until the sender has ended; whether the server closed every connection by then.
    bool closed_by_server() {
        if (sender_.joinable()) sender_.join();
        return all_closed_;
    }
    void stop() {
        stop_ = true;
        if (sender_.joinable()) sender_.join();
    }

private:
    struct Client {
        std::unique_ptr<RawConnection> connection;
        std::size_t sent = 0;
    };
    Client open() {
        Client c{std::make_unique<RawConnection>(port_, 100ms)};
        if (!whole_.empty()) c.connection->send(whole_);
        return c;
    }

    int port_;
    bool reconnect_;
    std::string whole_, trickled_;
    std::vector<Client> clients_;
    std::atomic<bool> started_{false};
    std::atomic<bool> all_closed_{false};
    std::atomic<bool> stop_{false};
    std::thread sender_;
};

}  // namespace

// Connections that send nothing wait without holding up the page's requests, do not keep the
// server up, and are closed after a while.
TEST_F(ServerFixture, IdleConnectionsNeitherStallRequestsNorKeepTheServerUp) {
    start(20ms, 600ms, {}, [](PrintServerOptions& o) { o.connection_idle_timeout = 500ms; });
    ASSERT_EQ(client->Get("/ping")->status, 200);
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server->port(), 30s));
        ASSERT_TRUE(idle.back()->connected());
    }
    const auto begin = std::chrono::steady_clock::now();
    const std::string ping = ping_on_a_new_connection();
    EXPECT_TRUE(ping.starts_with("HTTP/1.1 200")) << ping;
    // Not behind the idle connections' waits.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 4s);
    for (auto& c : idle) EXPECT_TRUE(c->closed_by_server());
    settle();
    advance(601ms);
    EXPECT_TRUE(stops_within());
}

// A head that comes a byte at a time is cut off a while after its first byte, and a body a
// while after its head, however often their bytes come; meanwhile the page's requests are
// answered.
TEST_F(ServerFixture, SlowHeadsAndBodiesAreCutOffWithoutHoldingUpThePage) {
    for (const Dawdle dawdle : {Dawdle::head, Dawdle::body}) {
        SCOPED_TRACE(dawdle == Dawdle::head ? "head" : "body");
        start(20ms, 600ms, {}, [](PrintServerOptions& o) {
            o.head_timeout = 1s;
            o.body_timeout = 1s;
        });
        ASSERT_EQ(client->Get("/ping")->status, 200);
        SlowClients slow(server->port(), 40, dawdle);
        ASSERT_TRUE(eventually([&] { return slow.started(); }));
        const std::string ping = ping_on_a_new_connection();
        EXPECT_TRUE(ping.starts_with("HTTP/1.1 200")) << ping;
        EXPECT_TRUE(slow.closed_by_server());
        EXPECT_TRUE(server->is_alive());
        // The server still listens.
        EXPECT_EQ(client->Get("/ping")->status, 200);
        settle();
        advance(601ms);
        EXPECT_TRUE(stops_within());
    }
}

// Bodies on their way wait without a request thread: more of them than the server has threads
// do not hold up the page's pings, however long they are let take.
TEST_F(ServerFixture, SlowBodiesDoNotHoldUpThePage) {
    start(20ms, 600ms, {}, [](PrintServerOptions& o) {
        o.head_timeout = 1h;
        o.body_timeout = 1h;
    });
    ASSERT_EQ(client->Get("/ping")->status, 200);
    SlowClients slow(server->port(), 24, Dawdle::body);
    ASSERT_TRUE(eventually([&] { return slow.started() && server->request_under_way(); }));
    for (int i = 0; i < 3; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        const std::string ping = ping_on_a_new_connection();
        EXPECT_TRUE(ping.starts_with("HTTP/1.1 200")) << ping;
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 4s);
    }
    slow.stop();
    server->stop();
}

// Bodies on their way are held up to a bound for all connections together: past it their
// connections are closed rather than read on, and the page's requests are still answered.
TEST_F(ServerFixture, BodiesOnTheirWayAreHeldWithinABound) {
    start(20ms, 600ms, {}, [](PrintServerOptions& o) {
        o.head_timeout = 1h;
        o.body_timeout = 1h;
    });
    const std::string head =
        "POST /settings/operator HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(PRINT_SERVER_MAX_BODY) + "\r\n\r\n";
    // Each body but its last byte.
    const std::string body(PRINT_SERVER_MAX_BODY - 1, 'x');
    std::vector<std::unique_ptr<RawConnection>> large;
    for (int i = 0; i < 64; ++i) {
        large.push_back(std::make_unique<RawConnection>(server->port(), 30s));
        large.back()->send(head + body);
    }
    const auto closed = [&] {
        return std::count_if(large.begin(), large.end(), [](const auto& c) { return c->closed_now(); });
    };
    // 32 MiB for all.
    EXPECT_TRUE(eventually([&] { return closed() >= 64 - 32; })) << closed();
    const std::string ping = ping_on_a_new_connection();
    EXPECT_TRUE(ping.starts_with("HTTP/1.1 200")) << ping;
}

// The page's end stops the server whatever slow clients still send: its shutdown request within
// the stop's grace, its silence once the requests begun while it was there are cut off, as
// requests begun after the idle time ran out do not hold the server up.
TEST_F(ServerFixture, ThePagesEndStopsTheServerWhileSlowClientsKeepSending) {
    for (const bool shutdown : {true, false}) {
        SCOPED_TRACE(shutdown ? "shutdown" : "silence");
        // After a shutdown the slow requests are never cut off.
        const std::chrono::milliseconds slow_limit = shutdown ? 1h : 1s;
        start(20ms, 600ms, {}, [&](PrintServerOptions& o) {
            o.head_timeout = slow_limit;
            o.body_timeout = slow_limit;
        });
        ASSERT_EQ(client->Get("/ping")->status, 200);
        settle();
        SlowClients heads(server->port(), 20, Dawdle::head, true);
        SlowClients bodies(server->port(), 20, Dawdle::body, true);
        ASSERT_TRUE(eventually([&] { return heads.started() && bodies.started() && server->request_under_way(); }));
        if (shutdown) {
            const std::string answer =
                raw_request(server->port(),
                            "POST /shutdown HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
                                "\r\nConnection: close\r\n\r\n",
                            30s);
            EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
        } else {
            // Those begun before the idle time ran out still count.
            advance(1h);
            EXPECT_FALSE(server->idle_expired());
        }
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_TRUE(stops_within());
        // The stop's grace for requests being answered (2 s), or the slow requests' time (1 s for
        // the head and 1 s for the body); and a margin.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    }
}

// A head on its way counts as a request under way for the idle count. A stop closes every
// connection at once: it does not wait for slow or silent clients.
TEST_F(ServerFixture, StopDoesNotWaitForSlowOrSilentClients) {
    start(20ms, 600ms, {}, [](PrintServerOptions& o) {
        o.head_timeout = 1h;
        o.connection_idle_timeout = 1h;
    });
    ASSERT_EQ(client->Get("/ping")->status, 200);
    SlowClients slow(server->port(), 40);
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 20; ++i) idle.push_back(std::make_unique<RawConnection>(server->port(), 30s));
    ASSERT_TRUE(eventually([&] { return slow.started() && server->request_under_way(); }));
    advance(1h);
    EXPECT_FALSE(server->idle_expired());
    EXPECT_TRUE(server->is_alive());
    const auto begin = std::chrono::steady_clock::now();
    server->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
    EXPECT_FALSE(server->is_alive());
    EXPECT_TRUE(slow.closed_by_server());
    for (auto& c : idle) EXPECT_TRUE(c->closed_by_server());
}

TEST(PrintPreviewServerLife, StopBeforeStartAndDestructionWithoutStart) {
    auto doc = host::Document::parse(DRAWING);
    StitchPlan plan = three_block_plan();
    PrintServerOptions options;
    options.poll_interval = 20ms;
    {
        PrintPreviewServer server("", KorvanellMetadata(doc->root()), plan, "", {}, options);
        server.stop();
        EXPECT_FALSE(server.is_alive());
        EXPECT_FALSE(server.started());
    }
    {
        PrintPreviewServer server("", KorvanellMetadata(doc->root()), plan, "", {}, options);
        server.start();
        server.stop();
        EXPECT_FALSE(server.is_alive());
    }
}

}  // namespace
}  // namespace korvanell
