/*
 * Holds the 32-bit side of the flat thunk: the list of kernel thunk service names, a process-wide
 * selector table that lends flat pointers to 16-bit code as 16:16 pointers, and FlatThunk's
 * connect and call cycle. Connect checks the names and loads the companion whose file name is
 * derived from this module's. It accepts the companion only when its thk_ThunkData16 record
 * matches the 32-bit record in signature and entry count. Call maps each pointer argument through
 * SMapLS and passes MapSL so the companion can turn them back, then unmaps them afterwards. One
 * mutex guards the selector table, which every FlatThunk shares.
 */
#include "installer/flat_thunk.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/trace.h"

namespace {

// The groups are 7, 15, 2, 9, 9 and 1 names, 43 in all, matching kKernelThunkNameCount in the
// header.
constexpr std::array<std::string_view, kKernelThunkNameCount> kKernelThunkNames{
    "MapHInstLS",
    "MapHInstLS_PN",
    "MapHInstSL",
    "MapHInstSL_PN",
    "FT_Prolog",
    "FT_Thunk",
    "QT_Thunk",
    "FT_Exit0",
    "FT_Exit4",
    "FT_Exit8",
    "FT_Exit12",
    "FT_Exit16",
    "FT_Exit20",
    "FT_Exit24",
    "FT_Exit28",
    "FT_Exit32",
    "FT_Exit36",
    "FT_Exit40",
    "FT_Exit44",
    "FT_Exit48",
    "FT_Exit52",
    "FT_Exit56",
    "SMapLS",
    "SUnMapLS",
    "SMapLS_IP_EBP_8",
    "SMapLS_IP_EBP_12",
    "SMapLS_IP_EBP_16",
    "SMapLS_IP_EBP_20",
    "SMapLS_IP_EBP_24",
    "SMapLS_IP_EBP_28",
    "SMapLS_IP_EBP_32",
    "SMapLS_IP_EBP_36",
    "SMapLS_IP_EBP_40",
    "SUnMapLS_IP_EBP_8",
    "SUnMapLS_IP_EBP_12",
    "SUnMapLS_IP_EBP_16",
    "SUnMapLS_IP_EBP_20",
    "SUnMapLS_IP_EBP_24",
    "SUnMapLS_IP_EBP_28",
    "SUnMapLS_IP_EBP_32",
    "SUnMapLS_IP_EBP_36",
    "SUnMapLS_IP_EBP_40",
    "ThunkConnect32",
};

// The thunk services of the kernel stand-in: the flat-thunk mechanism of this machine. Every
// name the library resolves is here; the stack-frame variants of SMapLS/SUnMapLS and the FT_Exit
// epilogues are services of compiled thunk scripts, which the stand-in carries out through
// SMapLS, SUnMapLS and QT_Thunk.
bool IsKernelThunkService(std::string_view name) {
    // Connect walks this same list, so each of its names is found here.
    return std::find(kKernelThunkNames.begin(), kKernelThunkNames.end(), name) !=
           kKernelThunkNames.end();
}

// 16-bit code sees flat memory through local descriptor table selectors: multiples of 8 with
// the table and privilege bits set.
constexpr std::uint16_t kFirstSelector = 0x0107;
// Stepping by 8 from 0x0107 keeps the low three bits set: 0x0107, 0x010F, 0x0117 and so on. The
// highest reachable selector is 0xFFFF, which gives 8160 selectors in all.
constexpr std::uint16_t kSelectorStep = 8;

// Each selector has one flat base lent at offset 0. MapSL adds the low word of a 16:16 pointer to
// that base.
struct SelectorTable {
    std::mutex mutex;
    std::map<std::uint16_t, void*> bases;
};

// A function-local static, built on first use, so every thread and every FlatThunk sees one table.
SelectorTable& Selectors() {
    static SelectorTable table;
    return table;
}

}  // namespace

const std::array<std::string_view, kKernelThunkNameCount>& KernelThunkNames() {
    return kKernelThunkNames;
}

bool KernelHasThunkEntry(std::string_view name) {
    return IsKernelThunkService(name);
}

// For example, "/opt/x/libNCINST32.so" gives "libNCINST16.so" and "a.dll" gives "16.dll". A name
// without a dot has its last two characters replaced, so "NC32" gives "NC16".
std::string CompanionModuleName(const std::filesystem::path& modulePath) {
    std::string name = modulePath.empty() ? "NCINST32.DLL" : modulePath.filename().string();
    const std::size_t dot = name.rfind('.');
    const std::size_t end = dot == std::string::npos ? name.size() : dot;
    const std::size_t start = end >= 2 ? end - 2 : 0;
    return name.substr(0, start) + "16" + name.substr(end);
}

// Takes the lowest free selector, so freed selectors are reused, and returns it with offset 0. The
// first mapping gives 0x01070000 and a second live one gives 0x010F0000. Both null and a full
// table yield 0.
SegPtr SMapLS(void* pointer) {
    if (pointer == nullptr)
        return 0;
    SelectorTable& table = Selectors();
    std::lock_guard lock(table.mutex);
    std::uint16_t selector = kFirstSelector;
    while (table.bases.count(selector) != 0) {
        if (selector > 0xFFFF - kSelectorStep)
            return 0;  // the table is full
        selector = static_cast<std::uint16_t>(selector + kSelectorStep);
    }
    table.bases[selector] = pointer;
    return static_cast<SegPtr>(selector) << 16;
}

// Only the selector is used and the offset is ignored. An unmapped selector is erased as a no-op.
void SUnMapLS(SegPtr pointer) {
    SelectorTable& table = Selectors();
    std::lock_guard lock(table.mutex);
    table.bases.erase(static_cast<std::uint16_t>(pointer >> 16));
}

// For example, 0x01070010 with base p gives p + 0x10. Pointer 0 gives null because selector 0 is
// never lent.
void* MapSL(SegPtr pointer) {
    SelectorTable& table = Selectors();
    std::lock_guard lock(table.mutex);
    const auto found = table.bases.find(static_cast<std::uint16_t>(pointer >> 16));
    if (found == table.bases.end())
        return nullptr;
    return static_cast<char*>(found->second) + (pointer & 0xFFFF);
}

// Disconnecting first means that any failure below leaves nothing connected and the companion
// freed.
BOOL FlatThunk::Connect(ThunkData32* data, const std::filesystem::path& modulePath) {
    Disconnect();
    for (const std::string_view name : kKernelThunkNames) {
        if (!KernelHasThunkEntry(name)) {
            Trace("NCINST32: kernel thunk entry %.*s missing\n", static_cast<int>(name.size()),
                  name.data());
            connectError_ = ERROR_INVALID_DLL;
            return FALSE;
        }
    }
    // ThunkConnect32: load the 16-bit module and match the two connection records.
    const std::string module16 = CompanionModuleName(modulePath);
    const std::filesystem::path folder =
        modulePath.empty() ? std::filesystem::path() : modulePath.parent_path();
    if (!companion_.Load(module16, {folder})) {
        Trace("NCINST32: %s\n", companion_.Error().c_str());
        connectError_ = ERROR_DLL_NOT_FOUND;
        return FALSE;
    }
    const auto* data16 =
        static_cast<const ThunkData16*>(companion_.GetProcAddress("thk_ThunkData16"));
    // The checks run in order: export present, 8-byte signature, equal counts. Requiring
    // kThunkEntryCount also bounds every later index into entries.
    if (data16 == nullptr ||
        std::memcmp(data16->signature, data->signature, sizeof data->signature) != 0 ||
        data16->entryCount != data->entryCount || data->entryCount != kThunkEntryCount) {
        Trace("NCINST32: %s does not match this thunk\n", module16.c_str());
        companion_.Free();
        connectError_ = ERROR_INVALID_DLL;
        return FALSE;
    }
    // The records are stored only after every check has passed, and IsConnected reads data16_.
    data16_ = data16;
    data32_ = data;
    data32_->connected = 1;
    connectError_ = 0;
    return TRUE;
}

// Clearing connected before freeing the companion keeps data16_ from pointing into an unloaded
// module.
void FlatThunk::Disconnect() {
    if (data32_ != nullptr)
        data32_->connected = 0;
    data16_ = nullptr;
    data32_ = nullptr;
    companion_.Free();
}

LONG FlatThunk::Call(ThunkEntry entry, std::uint16_t value, std::initializer_list<void*> pointers) {
    if (data16_ == nullptr)
        return connectError_ != 0 ? connectError_ : ERROR_DLL_NOT_FOUND;
    // An entry of 4 or more is treated like a missing export.
    const ThunkEntry16 function = entry < kThunkEntryCount ? data16_->entries[entry] : nullptr;
    if (function == nullptr)
        return ERROR_INVALID_DLL;
    std::vector<SegPtr> mapped;
    mapped.reserve(pointers.size());
    // Null pointers map to 0, which MapSL turns back into null for the companion. The count passed
    // on always equals the number of pointers given.
    for (void* pointer : pointers)
        mapped.push_back(SMapLS(pointer));
    const std::int16_t result =
        function(value, mapped.data(), static_cast<std::uint32_t>(mapped.size()), &MapSL);
    for (const SegPtr pointer : mapped) {
        if (pointer != 0)
            SUnMapLS(pointer);
    }
    // For example, a 16-bit result of 0xFFFF (-1) becomes the LONG -1.
    return static_cast<LONG>(result);  // sign-extended
}
