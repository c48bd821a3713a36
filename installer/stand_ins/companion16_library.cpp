// Stand-in of the 16-bit companion NCINST: the four thunked entries. What the real companion does
// with its arguments is outside this system; the stand-in records each call in the machine hive
// under HKLM\Software\netpanel\Companion16 ("Entry", "Value", "Argument1".."Argument3" as the texts
// the 16:16 pointers lead to, "Calls") and answers with the 16-bit "Result" found there (0 when
// none); the install entry copies "ResultText" into its result buffer.
#include <cstring>
#include <string>

#include "installer/flat_thunk_abi.h"
#include "installer/stand_ins/stand_in_load_log.h"
#include "platform/machine_environment.h"
#include "platform/registry_key.h"

#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char* kCompanionKeyPath = "Software\\netpanel\\Companion16";
constexpr std::size_t kMaxArgumentChars = 255;
constexpr std::size_t kResultBufferBytes = 256;

__attribute__((constructor)) void Loaded() {
    NoteStandInLoad("NCINST16");
}

std::int16_t Record(std::uint32_t entry, std::uint16_t value, const SegPtr* pointers,
                    std::uint32_t count, MapSLFunction mapSL, bool fillsResult) {
    if (EnsureMachineHives() != ERROR_SUCCESS)
        return -1;
    RegistryKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, kCompanionKeyPath) != ERROR_SUCCESS)
        return -1;
    key.SetDword("Entry", entry);
    key.SetDword("Value", value);
    key.SetDword("Calls", key.QueryDword("Calls").value_or(0) + 1);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::string name = "Argument" + std::to_string(i + 1);
        const char* text = i < count ? static_cast<const char*>(mapSL(pointers[i])) : nullptr;
        if (text == nullptr || (fillsResult && i + 1 == count)) {
            key.DeleteValue(name.c_str());
            continue;
        }
        key.SetString(name.c_str(), std::string(text, ::strnlen(text, kMaxArgumentChars)));
    }
    if (fillsResult && count > 0) {
        if (auto* buffer = static_cast<char*>(mapSL(pointers[count - 1]))) {
            const std::string text = key.QueryString("ResultText").value_or("");
            const std::size_t length = std::min(text.size(), kResultBufferBytes - 1);
            std::memcpy(buffer, text.data(), length);
            buffer[length] = '\0';
        }
    }
    return static_cast<std::int16_t>(key.QueryDword("Result").value_or(0) & 0xFFFF);
}

std::int16_t RemoveComponent(std::uint16_t value, const SegPtr* pointers, std::uint32_t count,
                             MapSLFunction mapSL) {
    return Record(kThunkRemoveComponent, value, pointers, count, mapSL, false);
}
std::int16_t InstallComponent(std::uint16_t value, const SegPtr* pointers, std::uint32_t count,
                              MapSLFunction mapSL) {
    return Record(kThunkInstallComponent, value, pointers, count, mapSL, true);
}
std::int16_t RemoveDevice(std::uint16_t value, const SegPtr* pointers, std::uint32_t count,
                          MapSLFunction mapSL) {
    return Record(kThunkRemoveDevice, value, pointers, count, mapSL, false);
}
std::int16_t InstallDevice(std::uint16_t value, const SegPtr* pointers, std::uint32_t count,
                           MapSLFunction mapSL) {
    return Record(kThunkInstallDevice, value, pointers, count, mapSL, false);
}

}  // namespace

extern "C" {
__attribute__((visibility("default"))) extern const ThunkData16 thk_ThunkData16 = {
    "NCTHK01",
    kThunkEntryCount,
    {&RemoveComponent, &InstallComponent, &RemoveDevice, &InstallDevice}};
}
