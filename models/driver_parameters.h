// Driver parameters: the start-up settings a model writes under its adapter's driver key below
// HKEY_LOCAL_MACHINE, and reads back into a profile. Integers are decimal text, except on Windows
// NT 4.0, whose drivers read DWORD values. The same name may also carry a parameter default (the
// unnamed value of the driver key's Ndi\Params\<name> subkey).
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

class CRegistry;

struct DriverParamWrite {
    enum Op { kSkip, kInt, kString, kDelete, kBinary };
    std::string name;
    Op op = kSkip;
    DWORD number = 0;
    std::string text;

    static DriverParamWrite Int(std::string name, DWORD value) {
        return {std::move(name), kInt, value, {}};
    }
    static DriverParamWrite String(std::string name, std::string text) {
        return {std::move(name), kString, 0, std::move(text)};
    }
    static DriverParamWrite Delete(std::string name) { return {std::move(name), kDelete, 0, {}}; }
    // Binary values keep their bytes in text.
    static DriverParamWrite Binary(std::string name, std::string bytes) {
        return {std::move(name), kBinary, 0, std::move(bytes)};
    }
    static DriverParamWrite Skip(std::string name) { return {std::move(name), kSkip, 0, {}}; }
};

// Writes the parameters in one registry transaction, in order: first each default whose
// "\<driverKey>\Ndi\Params\<name>" key exists, as that key's unnamed value; then every parameter
// under the driver key itself (created if needed). FALSE, with nothing changed, when a key cannot
// be opened for writing or a write fails.
BOOL WriteDriverParameters(const std::string& driverKey,
                           const std::vector<DriverParamWrite>& defaults,
                           const std::vector<DriverParamWrite>& parameters);

// Reads an integer parameter of the current key, stored as decimal text or as a DWORD. FALSE, with
// value unchanged, when it is missing or holds no number.
BOOL ReadDriverInt(CRegistry& registry, const std::string& name, DWORD& value);
// Reads a text parameter; FALSE, with text unchanged, when it is missing.
BOOL ReadDriverString(CRegistry& registry, const std::string& name, std::string& text);
