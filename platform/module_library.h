// ModuleLibrary: a shared library loaded at run time by a Windows-style module name
// ("NETCFG.DLL"), searched for in a list of folders with the file name matched without regard to
// ASCII case, as Windows matches it; freed when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

class ModuleLibrary {
  public:
    ModuleLibrary() = default;
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // Loads name from the first folder that has it (a name with a slash is a path and is loaded as
    // it is). FALSE when no folder has it or it cannot be loaded; Error() then says why.
    BOOL Load(std::string_view name, const std::vector<std::filesystem::path>& folders);
    void Free();
    bool IsLoaded() const { return handle_ != nullptr; }

    // The address of an exported symbol, or null.
    void* GetProcAddress(const char* name) const;
    template <typename Function>
    Function Get(const char* name) const {
        return reinterpret_cast<Function>(GetProcAddress(name));
    }

    const std::string& Error() const { return error_; }

  private:
    void* handle_ = nullptr;
    std::string error_;
};

// The file of the loaded module that holds address (the calling library, for a function of its
// own); empty when it cannot be found.
std::filesystem::path ModulePathOf(const void* address);

// The folder entry of folder whose name equals name without regard to ASCII case; empty if none.
std::filesystem::path FindFileIgnoringCase(const std::filesystem::path& folder,
                                           std::string_view name);
