// Feeds arbitrary bytes to the PE version-resource reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/file_version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VS_FIXEDFILEINFO info{};
    if (ReadFixedFileInfo(std::span<const std::uint8_t>(data, size), info) &&
        info.dwSignature != VS_FFI_SIGNATURE) {
        __builtin_trap();
    }
    return 0;
}
