/*
 * Writes a model's driver parameters and their Ndi\Params defaults below HKEY_LOCAL_MACHINE inside
 * one hive transaction. It also reads integer and text parameters back from a key the caller has
 * opened. Each write goes through WriteOne, which turns one DriverParamWrite into one CRegistry
 * call. PrepareForDriver sets the root key and the number format before any write.
 */
#include "models/driver_parameters.h"

#include <cerrno>
#include <cstdlib>

#include "config/registry.h"
#include "platform/os_version.h"
#include "platform/registry_api.h"
#include "platform/trace.h"

namespace {

// An empty name addresses the key's unnamed value, which is how the defaults are written.
BOOL WriteOne(CRegistry& registry, const std::string& name, const DriverParamWrite& param) {
    switch (param.op) {
        case DriverParamWrite::kInt:
            return registry.SetDWORD(name, param.number);
        case DriverParamWrite::kString:
            return registry.SetString(name, param.text);
        case DriverParamWrite::kDelete:
            // A value that is not there is already deleted.
            return registry.ValueExists(name) ? registry.DeleteValue(name) : TRUE;
        case DriverParamWrite::kBinary:
            return registry.SetBinary(name, param.text.data(),
                                      static_cast<DWORD>(param.text.size()));
        case DriverParamWrite::kSkip:
            return TRUE;
    }
    // Reached only for an op value outside the enum.
    return FALSE;
}

void PrepareForDriver(CRegistry& registry) {
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // NT 4.0 gets DWORD numbers; every other family gets decimal text.
    registry.SetNumbersAsStrings(GetOSFamily() == kOSWinNT4 ? FALSE : TRUE);
}

}  // namespace

BOOL WriteDriverParameters(const std::string& driverKey,
                           const std::vector<DriverParamWrite>& defaults,
                           const std::vector<DriverParamWrite>& parameters) {
    HiveTransaction transaction;
    CRegistry registry;
    PrepareForDriver(registry);
    for (const DriverParamWrite& param : defaults) {
        if (param.op == DriverParamWrite::kSkip)
            continue;
        const std::string path = "\\" + driverKey + "\\Ndi\\Params\\" + param.name;
        // A default whose Params key does not exist is skipped, not created.
        if (!registry.KeyExists(path))
            continue;
        if (!registry.OpenKey(path, TRUE) || !WriteOne(registry, "", param)) {
            Trace("error: cannot write the default of driver parameter %s\n", param.name.c_str());
            return FALSE;
        }
    }
    if (!registry.OpenKey("\\" + driverKey, TRUE)) {
        Trace("error: cannot open driver key %s\n", driverKey.c_str());
        return FALSE;
    }
    for (const DriverParamWrite& param : parameters) {
        if (!WriteOne(registry, param.name, param)) {
            Trace("error: cannot write driver parameter %s\n", param.name.c_str());
            return FALSE;
        }
    }
    registry.Close();
    // Every failure above returns before Commit, so only a run whose writes all succeeded commits;
    // the driver key is closed first.
    return transaction.Commit();
}

BOOL ReadDriverInt(CRegistry& registry, const std::string& name, DWORD& value) {
    RegistryValueInfo info;
    if (!registry.GetValueInfo(name, info))
        return FALSE;
    if (info.type == kRegDword) {
        BYTE bytes[4] = {};
        // A DWORD must be exactly 4 bytes; it is assembled little-endian whatever the host's byte
        // order.
        if (info.size != 4 || registry.QueryValue(name, bytes, 4, nullptr) != 4)
            return FALSE;
        value = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
                static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
        return TRUE;
    }
    if (info.type != kRegString && info.type != kRegExpandString)
        return FALSE;
    const std::string text = registry.GetString(name);
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(begin, &end, 10);
    // strtoll skips leading spaces, accepts a sign and stops at the first non-digit, so "12abc"
    // reads 12. "-1" becomes 0xFFFFFFFF after the cast.
    if (end == begin || errno == ERANGE)
        return FALSE;
    value = static_cast<DWORD>(number);
    return TRUE;
}

BOOL ReadDriverString(CRegistry& registry, const std::string& name, std::string& text) {
    if (!registry.ValueExists(name))
        return FALSE;
    // The result of GetString is not checked; only the value's existence decides TRUE.
    registry.GetString(name, text);
    return TRUE;
}
