// Registry-editor text importer: any bytes must parse or be refused cleanly, and an import is
// applied inside a transaction that is then rolled back, so every input starts from the same hives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/registry_text.h"
#include "platform/registry_api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        UseMemoryHives();
        return true;
    }();
    (void)ready;
    HiveTransaction outer;  // never committed
    RegistryImportResult result =
        ImportRegistryText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (result.ok) {
        std::string text, error;
        ExportRegistryText(HKEY_LOCAL_MACHINE, "", &text, &error);
    }
    return 0;
}
