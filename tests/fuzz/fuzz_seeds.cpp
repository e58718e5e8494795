// Writes the seed corpus of the reader fuzz targets: `fuzz_seeds DIR` fills DIR/<extension>/
// for every readable format (tests/fuzz/seeds.h) and DIR/read/ for the read-by-name target.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fuzz/readable_formats.h"
#include "tests/fuzz/seeds.h"

namespace {

using korvanell_fuzz::Bytes;
using korvanell_fuzz::concat;

void save(const std::filesystem::path& path, const Bytes& data) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_seeds DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const auto all = korvanell_fuzz::seeds();
    const std::vector<std::string> extensions = korvanell_fuzz::readable_extensions();
    std::filesystem::create_directories(dir / "read");
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        const auto found = all.find(extensions[i]);
        if (found == all.end()) {
            std::cerr << "fuzz_seeds: no seed for the readable format " << extensions[i] << '\n';
            return 1;
        }
        std::filesystem::create_directories(dir / extensions[i]);
        for (std::size_t k = 0; k < found->second.size(); ++k) {
            const std::string file = "seed_" + std::to_string(k);
            save(dir / extensions[i] / file, found->second[k]);
            // The read-by-name target's first byte chooses the format.
            save(dir / "read" / (extensions[i] + "_" + file),
                 concat({Bytes{static_cast<std::uint8_t>(i)}, found->second[k]}));
        }
    }
    // The decompressor's own target: two bytes of expected size, then a stream.
    std::filesystem::create_directories(dir / "expand");
    save(dir / "expand" / "seed_0", concat({Bytes{0xFF, 0xFF}, tormelay::compress(Bytes{1, 2, 3, 3, 3, 3, 200})}));
    save(dir / "expand" / "seed_1", concat({Bytes{0, 7}, all.at("hus")[0]}));
    return 0;
}
