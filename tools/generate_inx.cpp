// Writes the extension description files of the program into a folder; the build runs it and
// the install rules copy the result next to the installed program (cmake/install.cmake).
//     generate_inx FOLDER PROGRAM
// PROGRAM is the executable's path relative to FOLDER's installed copy (bin/korvanell). Files
// of an earlier run are removed first, so a command or format that is gone leaves nothing behind.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "lib/extensions/inx.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: generate_inx FOLDER PROGRAM\n";
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::cerr << "generate_inx: cannot create " << folder << ": " << ec.message() << "\n";
        return 1;
    }
    std::vector<fs::path> earlier;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".inx") earlier.push_back(entry.path());
    for (const auto& file : earlier) fs::remove(file);
    std::vector<korvanell::InxFile> files;
    try {
        files = korvanell::inx_files(argv[2]);
    } catch (const std::invalid_argument& e) {
        std::cerr << "generate_inx: " << e.what() << "\n";
        return 1;
    }
    for (const auto& file : files) {
        std::ofstream out(folder / file.file_name, std::ios::binary);
        out << file.text;
        if (!out.flush()) {
            std::cerr << "generate_inx: cannot write " << (folder / file.file_name) << "\n";
            return 1;
        }
    }
    return 0;
}
