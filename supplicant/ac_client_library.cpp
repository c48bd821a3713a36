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

std::atomic<const AcClientLibrary*> g_replacement{nullptr};

// Folders searched before the system loader's own path: NETPANEL_AC_LIBRARY_DIR, the folder of
// the running program and its ../lib, and the build tree's library folder.
std::vector<std::filesystem::path> SearchFolders() {
    std::vector<std::filesystem::path> folders;
    if (const char* dir = std::getenv("NETPANEL_AC_LIBRARY_DIR"); dir != nullptr && *dir != '\0')
        folders.emplace_back(dir);
    std::error_code error;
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

void* OpenByName(const char* name) {
    for (const std::filesystem::path& folder : SearchFolders()) {
        const std::filesystem::path candidate = folder / name;
        std::error_code error;
        if (!std::filesystem::exists(candidate, error))
            continue;
        if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        Trace("ACAPI: cannot load %s: %s\n", candidate.c_str(), dlerror());
    }
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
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

struct BoundLibrary {
    void* handle = nullptr;
    AcClientLibrary table{};
    bool complete = false;
};

BoundLibrary Bind() {
    BoundLibrary bound;
    const char* loadedName = nullptr;
    for (const char* name : kLibraryNames) {
        bound.handle = OpenByName(name);
        if (bound.handle != nullptr) {
            loadedName = name;
            break;
        }
    }
    if (bound.handle == nullptr) {
        Trace("ACAPI: Delay Load Exception: DLL not found: %s\n", kLibraryNames[0]);
        return bound;
    }
    AcClientLibrary& t = bound.table;
    const char* n = loadedName;
    bound.complete =
        Resolve(bound.handle, n, "AcGlobalOpenContextA", t.GlobalOpenContextA) &&
        Resolve(bound.handle, n, "AcIterateAdapters", t.IterateAdapters) &&
        Resolve(bound.handle, n, "AcIterateAdaptersNext", t.IterateAdaptersNext) &&
        Resolve(bound.handle, n, "AcAdapterGetMacAddress", t.AdapterGetMacAddress) &&
        Resolve(bound.handle, n, "AcContextCopyHandle", t.ContextCopyHandle) &&
        Resolve(bound.handle, n, "AcAdapterAuthenticate", t.AdapterAuthenticate) &&
        Resolve(bound.handle, n, "AcAdapterAuthenticateStop", t.AdapterAuthenticateStop) &&
        Resolve(bound.handle, n, "AcAdapterQuery", t.AdapterQuery) &&
        Resolve(bound.handle, n, "AcContextType", t.ContextType) &&
        Resolve(bound.handle, n, "AcStatusNumber", t.StatusNumber) &&
        Resolve(bound.handle, n, "AcStatusFormatA", t.StatusFormatA) &&
        Resolve(bound.handle, n, "AcContextRelease", t.ContextRelease) &&
        Resolve(bound.handle, n, "AcContextConfigWpa", t.ContextConfigWpa) &&
        Resolve(bound.handle, n, "AcContextConfigLeapCredentialsA",
                t.ContextConfigLeapCredentialsA) &&
        Resolve(bound.handle, n, "AcContextConfigMd5CredentialsA",
                t.ContextConfigMd5CredentialsA) &&
        Resolve(bound.handle, n, "AcContextConfigPeapCredentialsA",
                t.ContextConfigPeapCredentialsA) &&
        Resolve(bound.handle, n, "AcContextConfigTTLSCredentialsA",
                t.ContextConfigTTLSCredentialsA) &&
        Resolve(bound.handle, n, "AcContextConfigTLSCredentialsA",
                t.ContextConfigTLSCredentialsA) &&
        Resolve(bound.handle, n, "AcContextConfigWpaPskBinary", t.ContextConfigWpaPskBinary) &&
        Resolve(bound.handle, n, "AcContextConfigWpaPskAscii", t.ContextConfigWpaPskAscii);
    if (!bound.complete)
        return bound;
    // A machine simulated in this process is reached through the forwarder; the library falls back
    // to the wlansim socket when nothing is registered at the time of a call.
    using SetTransportFn = void (*)(AcTransportFn, void*);
    if (void* symbol = dlsym(bound.handle, "AcHostSetTransport"))
        reinterpret_cast<SetTransportFn>(symbol)(&ForwardToAuthenticatorTransport, nullptr);
    return bound;
}

}  // namespace

const AcClientLibrary* GetAcClientLibrary() {
    if (const AcClientLibrary* replacement = g_replacement.load())
        return replacement;
    // Bound once per process; the handle stays open for the life of the process.
    static const BoundLibrary bound = Bind();
    return bound.complete ? &bound.table : nullptr;
}

void SetAcClientLibrary(const AcClientLibrary* library) {
    g_replacement.store(library);
}
