// rename_dynamic_symbol FILE FROM TO: the build step that gives an export its decorated name
// (see dynamic_symbol_rename.h). The file is rewritten only when the renaming succeeds.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "installer/tools/dynamic_symbol_rename.h"

int main(int argc, char** argv) {
    // A wrong argument count exits with 2; read, rename and write failures exit with 1.
    if (argc != 4) {
        std::fprintf(stderr, "usage: rename_dynamic_symbol FILE FROM TO\n");
        return 2;
    }
    std::vector<std::uint8_t> image;
    {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "rename_dynamic_symbol: cannot read %s\n", argv[1]);
            return 1;
        }
        // The whole file is read into memory before anything is changed.
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string error;
    if (!RenameDynamicSymbol(image, argv[2], argv[3], &error)) {
        std::fprintf(stderr, "rename_dynamic_symbol: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // The result is written to a file beside the original and replaces it only once fully written,
    // so a failed write leaves the original untouched.
    const std::string temporary = std::string(argv[1]) + ".renaming";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
        // Also true when the temporary file could not be opened, since the stream is then already
        // failed.
        if (!out) {
            std::fprintf(stderr, "rename_dynamic_symbol: cannot write %s\n", temporary.c_str());
            std::remove(temporary.c_str());
            return 1;
        }
    }
    std::error_code ignored;
    // The temporary file takes the original's permission bits; errors here are ignored and do not
    // stop the replacement.
    std::filesystem::permissions(temporary, std::filesystem::status(argv[1], ignored).permissions(),
                                 ignored);
    // If the replacement fails, the temporary file is removed and the original stays as it was.
    if (std::rename(temporary.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "rename_dynamic_symbol: cannot replace %s\n", argv[1]);
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
