// The built program run under a cap on its address space, the way a computer without enough
// memory for a design meets it: the user gets the one plain sentence about memory, the command
// writes nothing, and the process ends on its own instead of aborting. Each case below once
// ended otherwise: an abort from a destructor that threw while freeing, the geometry engine's
// failure told as a bug, a clone's copy told as a bug, a sound file called unreadable, a large
// SVG called malformed.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "lib/exceptions.h"
#include "tests/e2e/sandbox.h"

namespace {

using korvanell_e2e::Sandbox;
namespace fs = std::filesystem;

constexpr std::uint64_t MiB = 1024 * 1024;

// A DST file of about `bytes` bytes: its header, then stitches of one unit right and back.
void write_dst(const fs::path& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::string header = "LA:large\r";
    header.resize(512, ' ');
    out << header;
    const std::string pair{'\x01', '\x00', '\x03', '\x02', '\x00', '\x03'};
    for (std::size_t written = 512; written + 9 <= bytes; written += pair.size()) out << pair;
    out << std::string{'\x00', '\x00', '\xF3'};
}

// The document head of Inkscape's mm default, with the program's document version.
const std::string SVG_HEAD =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
    "xmlns:inkscape='http://www.inkscape.org/namespaces/inkscape' xmlns:korvanell='http://korvanell.org/namespace' "
    "width='210mm' height='297mm' viewBox='0 0 210 297'>"
    "<metadata><korvanell:korvanell_svg_version>4</korvanell:korvanell_svg_version></metadata>"
    "<g id='layer' inkscape:groupmode='layer'>";

// One stroke of `points` points, back and forth over one unit.
void write_long_path(const fs::path& path, std::size_t points) {
    std::ofstream out(path, std::ios::binary);
    out << SVG_HEAD << "<path id='long' style='fill:none;stroke:#000000;stroke-width:0.3' d='M 10 10";
    for (std::size_t i = 1; i + 1 < points; i += 2) out << " l 1 0 -1 0";
    out << "'/></g></svg>";
}

// A fill of `points` outline points, cloned `fan` times in a row that is cloned `fan` times, and
// that once: fan * fan copies, well within the bound on cloned objects, that together need more
// memory than there is.
void write_clone_sum(const fs::path& path, std::size_t points, int fan) {
    std::ofstream out(path, std::ios::binary);
    out << SVG_HEAD << "<defs><path id='shape' style='fill:#ff0000;stroke:none' d='M 10 10";
    for (std::size_t i = 0; i < points; ++i) out << " L " << 10 + (i % 1000) * 0.1 << ' ' << 10 + (i / 1000) * 0.1;
    out << " Z'/><g id='row'>";
    for (int i = 0; i < fan; ++i) out << "<use xlink:href='#shape' x='" << i << "'/>";
    out << "</g><g id='grid'>";
    for (int i = 0; i < fan; ++i) out << "<use xlink:href='#row' y='" << i << "'/>";
    out << "</g></defs><use xlink:href='#grid'/></g></svg>";
}

// One command run under a cap on the program's address space, with a stitch cache of its own.
struct CappedRun {
    std::string name;
    std::uint64_t cap;  // bytes
    std::vector<std::string> args;
};

class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override { sandbox.emplace("memory"); }

    korvanell::ProcessResult run(const CappedRun& r) {
        const fs::path prlimit = korvanell_e2e::find_program("prlimit");
        EXPECT_FALSE(prlimit.empty()) << "prlimit (util-linux) is needed";
        // Stitches stored by an earlier run would spare this one the work that needs the memory.
        fs::remove_all(sandbox->root / "home");
        fs::create_directories(sandbox->root / "home");
        std::vector<std::string> args{"--as=" + std::to_string(r.cap), KORVANELL_BINARY};
        args.insert(args.end(), r.args.begin(), r.args.end());
        return sandbox->run(prlimit, args);
    }

    // The run ended with the memory message and nothing written. A negative status is the
    // signal that ended the process (an abort is -6).
    static void expect_refused(const CappedRun& run, const korvanell::ProcessResult& r) {
        EXPECT_EQ(r.status, 0) << run.name << "\n" << r.stderr_bytes;
        EXPECT_NE(r.stderr_bytes.find(korvanell::out_of_memory_text()), std::string::npos) << run.name << "\n"
                                                                                           << r.stderr_bytes;
        EXPECT_EQ(r.stdout_bytes.size(), 0u) << run.name;
    }

    std::optional<Sandbox> sandbox;
};

// How much memory the example needs depends on the processors the workers run on: caps from
// just above what the program needs to start up to what it needs on eight processors. Each run
// either writes the file or refuses with the memory message; it never aborts.
TEST_F(OutOfMemory, ExportOfTheExampleDesignUnderEveryCap) {
    const std::string flower = KORVANELL_SOURCE_DIR "/examples/flower.svg";
    for (std::uint64_t cap = 125; cap <= 400; cap += 25) {
        const CappedRun r{"flower at " + std::to_string(cap) + " MB",
                          cap * MiB,
                          {"--extension=output", "--format=dst", flower}};
        const korvanell::ProcessResult result = run(r);
        if (result.stderr_bytes.empty() && result.status == 0) {
            EXPECT_GT(result.stdout_bytes.size(), 512u) << r.name;
        } else {
            expect_refused(r, result);
        }
    }
}

TEST_F(OutOfMemory, LargeInputsAreRefused) {
    const fs::path dst = sandbox->root / "large.dst";
    write_dst(dst, 10'500'000);
    const fs::path long_path = sandbox->root / "long.svg";
    write_long_path(long_path, 10'000'000);
    const fs::path clones = sandbox->root / "clones.svg";
    write_clone_sum(clones, 70'000, 32);
    for (const CappedRun& r : {
             CappedRun{"10.5 MB DST", 300 * MiB, {"--extension=input", dst.string()}},
             CappedRun{"10M-point path", 300 * MiB, {"--extension=output", "--format=dst", long_path.string()}},
             CappedRun{"clone sum", 1024 * MiB, {"--extension=output", "--format=dst", clones.string()}},
         })
        expect_refused(r, run(r));
}

}  // namespace
