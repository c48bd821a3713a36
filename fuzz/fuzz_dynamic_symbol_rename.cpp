// The build step that renames an export in a linked shared object: any bytes are refused or
// patched without reading or writing past the image, and a refused image is left unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/tools/dynamic_symbol_rename.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> image(data, data + size);
    const std::vector<std::uint8_t> original = image;
    std::string error;
    const bool renamed = RenameDynamicSymbol(image, "_NcInstUnbind_8", "_NcInstUnbind@8", &error);
    if (image.size() != original.size() || (!renamed && image != original))
        std::abort();
    return 0;
}
