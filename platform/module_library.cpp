/*
 * Loads shared libraries with dlopen, finding a bare module name in a list of folders by a
 * case-insensitive file-name match, and resolves exported symbols with dlsym. ModulePathOf goes
 * the other way, from an address to the file of the module holding it, through dladdr. Each
 * ModuleLibrary holds at most one handle, closed by Free before every Load and in the destructor.
 */
#include "platform/module_library.h"

#include <dlfcn.h>

#include <system_error>

#include "platform/net_cfg_store.h"

ModuleLibrary::~ModuleLibrary() {
    Free();
}

BOOL ModuleLibrary::Load(std::string_view name, const std::vector<std::filesystem::path>& folders) {
    Free();
    std::filesystem::path file;
    // A name with a slash skips the folder search, and is loaded as given.
    if (name.find('/') != std::string_view::npos) {
        file = std::filesystem::path(name);
    } else {
        for (const std::filesystem::path& folder : folders) {
            file = FindFileIgnoringCase(folder, name);
            if (!file.empty())
                break;
        }
    }
    if (file.empty()) {
        error_ = std::string(name) + ": not found";
        return FALSE;
    }
    // RTLD_NOW resolves every symbol now, so an unresolved one fails the load here; RTLD_LOCAL
    // keeps the library's symbols out of the lookup of libraries loaded later.
    handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = ::dlerror();
        // dlerror can return null, so a generic reason naming the file stands in.
        error_ = reason != nullptr ? reason : file.string() + ": cannot be loaded";
        return FALSE;
    }
    error_.clear();
    return TRUE;
}

void ModuleLibrary::Free() {
    if (handle_ != nullptr)
        ::dlclose(handle_);
    handle_ = nullptr;
}

void* ModuleLibrary::GetProcAddress(const char* name) const {
    return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

std::filesystem::path ModulePathOf(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0')
        return {};
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(info.dli_fname, error);
    // If the path cannot be made absolute, the name dladdr reported is returned as it is.
    return error ? std::filesystem::path(info.dli_fname) : path;
}

std::filesystem::path FindFileIgnoringCase(const std::filesystem::path& folder,
                                           std::string_view name) {
    std::error_code error;
    if (folder.empty() || name.empty())
        return {};
    // The exact name is tried first; only on a miss is the folder scanned, and a scan error ends
    // it with an empty result. Entries that match but are not regular files are skipped.
    if (std::filesystem::is_regular_file(folder / std::string(name), error))
        return folder / std::string(name);
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (EqualsIgnoringCase(it->path().filename().string(), name) && it->is_regular_file(error))
            return it->path();
    }
    return {};
}
