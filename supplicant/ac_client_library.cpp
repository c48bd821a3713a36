/*
 * Binds the 802.1X client library at run time. It tries three names in order, searching the
 * folders and then optionally the system loader, and fills an AcClientLibrary table by dlsym.
 * GetAcClientLibrary binds once per process unless SetAcClientLibrary has stored a replacement. A
 * failed bind frees its partial binding, which closes any handle it opened.
 */
#include "supplicant/ac_client_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/authenticator_transport.h"
#include "platform/trace.h"

namespace {

// The library and its two fallbacks, tried in this order.
constexpr const char* kLibraryNames[] = {"libAegisE5.so", "libAegisE2.so", "libAegisE4.so"};

// Read on every GetAcClientLibrary call; being atomic, a SetAcClientLibrary from another thread
// does not race with it.
std::atomic<const AcClientLibrary*> g_replacement{nullptr};

// Folders searched before the system loader's own path: NETPANEL_AC_LIBRARY_DIR, the folder of
// the running program and its ../lib, and the build tree's library folder.
std::vector<std::filesystem::path> SearchFolders() {
    std::vector<std::filesystem::path> folders;
    if (const char* dir = std::getenv("NETPANEL_AC_LIBRARY_DIR"); dir != nullptr && *dir != '\0')
        folders.emplace_back(dir);
    std::error_code error;
    // /proc/self/exe links to the running program; when it cannot be read, both program folders
    // are left out.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        folders.push_back(program.parent_path());
        folders.push_back(program.parent_path().parent_path() / "lib");
    }
#ifdef NETPANEL_AC_LIBRARY_BUILD_DIR
    folders.emplace_back(NETPANEL_AC_LIBRARY_BUILD_DIR);
#endif
    return folders;
}

void* OpenByName(const char* name, const std::vector<std::filesystem::path>& folders,
                 bool systemPath) {
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path candidate = folder / name;
        std::error_code error;
        // Missing files are skipped silently; only a file that exists but fails to load is traced.
        if (!std::filesystem::exists(candidate, error))
            continue;
        if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        Trace("ACAPI: cannot load %s: %s\n", candidate.c_str(), dlerror());
    }
    // With systemPath, the bare name goes to the loader's own search (LD_LIBRARY_PATH and the
    // like); otherwise the name counts as not found.
    return systemPath ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr;
}

template <typename Fn>
bool Resolve(void* handle, const char* library, const char* name, Fn& slot) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        Trace("ACAPI: Delay Load Exception: Function %s was not found in %s\n", name, library);
        return false;
    }
    slot = reinterpret_cast<Fn>(symbol);
    return true;
}

bool ResolveAll(void* handle, const char* n, AcClientLibrary& t) {
    // The && chain stops at the first missing symbol, so the trace names only that one and later
    // slots stay unfilled.
    return Resolve(handle, n, "AcGlobalOpenContextA", t.GlobalOpenContextA) &&
           Resolve(handle, n, "AcIterateAdapters", t.IterateAdapters) &&
           Resolve(handle, n, "AcIterateAdaptersNext", t.IterateAdaptersNext) &&
           Resolve(handle, n, "AcAdapterGetMacAddress", t.AdapterGetMacAddress) &&
           Resolve(handle, n, "AcContextCopyHandle", t.ContextCopyHandle) &&
           Resolve(handle, n, "AcAdapterAuthenticate", t.AdapterAuthenticate) &&
           Resolve(handle, n, "AcAdapterAuthenticateStop", t.AdapterAuthenticateStop) &&
           Resolve(handle, n, "AcAdapterQuery", t.AdapterQuery) &&
           Resolve(handle, n, "AcContextType", t.ContextType) &&
           Resolve(handle, n, "AcStatusNumber", t.StatusNumber) &&
           Resolve(handle, n, "AcStatusFormatA", t.StatusFormatA) &&
           Resolve(handle, n, "AcContextRelease", t.ContextRelease) &&
           Resolve(handle, n, "AcContextConfigWpa", t.ContextConfigWpa) &&
           Resolve(handle, n, "AcContextConfigLeapCredentialsA", t.ContextConfigLeapCredentialsA) &&
           Resolve(handle, n, "AcContextConfigMd5CredentialsA", t.ContextConfigMd5CredentialsA) &&
           Resolve(handle, n, "AcContextConfigPeapCredentialsA", t.ContextConfigPeapCredentialsA) &&
           Resolve(handle, n, "AcContextConfigTTLSCredentialsA", t.ContextConfigTTLSCredentialsA) &&
           Resolve(handle, n, "AcContextConfigTLSCredentialsA", t.ContextConfigTLSCredentialsA) &&
           Resolve(handle, n, "AcContextConfigWpaPskBinary", t.ContextConfigWpaPskBinary) &&
           Resolve(handle, n, "AcContextConfigWpaPskAscii", t.ContextConfigWpaPskAscii);
}

}  // namespace

AcClientBinding::~AcClientBinding() {
    if (handle_ != nullptr)
        dlclose(handle_);
}

std::unique_ptr<AcClientBinding> BindAcClientLibrary(
    const std::vector<std::filesystem::path>& folders, bool systemPath) {
    std::unique_ptr<AcClientBinding> binding(new AcClientBinding());
    // The first name that opens wins; each name is tried in every folder before the next name is
    // tried.
    for (const char* name : kLibraryNames) {
        binding->handle_ = OpenByName(name, folders, systemPath);
        if (binding->handle_ != nullptr) {
            binding->name_ = name;
            break;
        }
    }
    if (binding->handle_ == nullptr) {
        Trace("ACAPI: Delay Load Exception: DLL not found: %s\n", kLibraryNames[0]);
        return nullptr;
    }
    // Returning null here destroys the binding, whose destructor closes the handle just opened.
    if (!ResolveAll(binding->handle_, binding->name_, binding->table_))
        return nullptr;
    // A machine simulated in this process is reached through the forwarder; the library falls back
    // to the wlansim socket when nothing is registered at the time of a call.
    using SetTransportFn = void (*)(AcTransportFn, void*);
    // AcHostSetTransport is optional: a library without it still binds.
    if (void* symbol = dlsym(binding->handle_, "AcHostSetTransport"))
        reinterpret_cast<SetTransportFn>(symbol)(&ForwardToAuthenticatorTransport, nullptr);
    return binding;
}

const AcClientLibrary* GetAcClientLibrary() {
    // A test's replacement takes priority on each call, leaving the bound library untouched.
    if (const AcClientLibrary* replacement = g_replacement.load())
        return replacement;
    // Bound once per process. The binding is never destroyed, so the library stays loaded until
    // the process ends, whatever threads still call it during exit.
    static const AcClientBinding* const bound =
        BindAcClientLibrary(SearchFolders(), true).release();
    // A failed bind is kept as null too, so the load is not retried on later calls.
    return bound ? &bound->table() : nullptr;
}

// Null clears the replacement. The pointer is stored as is, so the caller keeps ownership and must
// keep the table alive while it is installed.
void SetAcClientLibrary(const AcClientLibrary* library) {
    g_replacement.store(library);
}
