/*
 * Installs and removes network components, and unbinds standard components from an adapter,
 * through the COM network configuration object. WithNetCfg loads the COM runtime, initialises COM,
 * creates the configuration object, takes its write lock and initialises it, then hands it to a
 * work function; each export supplies that work as a lambda. Results travel through a ComResult
 * that keeps the first failing COM call, so the work stops there and that HRESULT becomes the
 * export's return value. The unbind first reads the adapter's instance id from the registry,
 * before any COM work starts.
 */
#include "installer/net_cfg_installer.h"

#include <cstdio>
#include <functional>
#include <string>

#include "installer/com_ptr.h"
#include "installer/installer_call.h"
#include "platform/message_box.h"
#include "platform/module_library.h"
#include "platform/net_cfg_store.h"
#include "platform/registry_key.h"
#include "platform/trace.h"

namespace {

constexpr const char* kComRuntime = "OLE32.DLL";
// Size limits passed to QueryString: one for the binding and driver values, one for the instance
// id.
constexpr DWORD kMaxEnabledBindingsBytes = 260;
constexpr DWORD kMaxInstanceIdBytes = 40;

using CoInitializeExFunction = HRESULT (*)(void* reserved, DWORD flags);
using CoCreateInstanceFunction = HRESULT (*)(const CLSID* clsid, void* outer, DWORD context,
                                             const IID* iid, void** object);
using CoUninitializeFunction = void (*)();
using CoTaskMemFreeFunction = void (*)(void* memory);

// The first failing COM result of a chain of calls, else the last one.
class ComResult {
  public:
    // Notes a result; true when the chain may go on.
    bool Note(HRESULT hr) {
        // Once a failure is recorded, later notes are ignored: S_OK, then E_FAIL, then S_OK leaves
        // E_FAIL. A success code such as S_FALSE is kept but does not stop the chain.
        if (!failed_) {
            result_ = hr;
            failed_ = FAILED(hr);
        }
        return !failed_;
    }
    // Ends the chain with a result of its own (not a COM call's).
    void Stop(LONG result) {
        // As with Note, a later Stop cannot overwrite an earlier failure.
        if (!failed_) {
            result_ = result;
            failed_ = true;
        }
    }
    LONG Value() const { return result_; }

  private:
    // Starts at S_OK, so a chain with no calls at all reports success.
    LONG result_ = S_OK;
    bool failed_ = false;
};

struct ComRuntime {
    CoTaskMemFreeFunction taskMemFree = nullptr;
    // CoTaskMemFree is optional. Without it, strings handed out by COM are not freed, rather than
    // being passed to a null pointer.
    void FreeText(LPWSTR text) const {
        if (text != nullptr && taskMemFree != nullptr)
            taskMemFree(text);
    }
};

// The common frame: COM up, the configuration object with its write lock, initialised; work runs
// on it; then everything is taken down in reverse order.
LONG WithNetCfg(DWORD lockTimeoutMs,
                const std::function<void(INetCfg&, const ComRuntime&, ComResult&)>& work) {
    ModuleLibrary ole;
    // A missing runtime, or a missing one of the three required entry points, returns
    // kComRuntimeMissing. CoTaskMemFree alone may be absent.
    if (!ole.Load(kComRuntime, LibrarySearchFolders())) {
        Trace("NCINST32: %s\n", ole.Error().c_str());
        return kComRuntimeMissing;
    }
    const auto coInitializeEx = ole.Get<CoInitializeExFunction>("CoInitializeEx");
    const auto coCreateInstance = ole.Get<CoCreateInstanceFunction>("CoCreateInstance");
    const auto coUninitialize = ole.Get<CoUninitializeFunction>("CoUninitialize");
    if (coInitializeEx == nullptr || coCreateInstance == nullptr || coUninitialize == nullptr)
        return kComRuntimeMissing;
    ComRuntime runtime;
    runtime.taskMemFree = ole.Get<CoTaskMemFreeFunction>("CoTaskMemFree");

    // S_FALSE means COM was already initialised on this thread. It still has to be balanced, so
    // both results go on to the coUninitialize at the end.
    const HRESULT init = coInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (init != S_OK && init != S_FALSE)
        return init;

    ComResult result;
    {
        ComPtr<INetCfg> netCfg;
        ComPtr<INetCfgLock> lock;
        bool locked = false;
        bool initialized = false;
        // If creating the object or querying its lock interface fails, the chain stops and nothing
        // is locked or initialised.
        if (result.Note(coCreateInstance(&CLSID_CNetCfg, nullptr, CLSCTX_INPROC_SERVER,
                                         &IID_INetCfg, netCfg.OutVoid())) &&
            result.Note(netCfg->QueryInterface(IID_INetCfgLock, lock.OutVoid()))) {
            LPWSTR holder = nullptr;
            // On S_FALSE another client holds the lock and holder names it. holder is freed in
            // every case, after any trace.
            const HRESULT acquired = lock->AcquireWriteLock(lockTimeoutMs, kLockClient, &holder);
            if (acquired == S_FALSE)
                Trace("NCINST32: the network configuration is locked by %s\n",
                      NarrowFromWide(holder).c_str());
            runtime.FreeText(holder);
            // Only S_OK means this call owns the lock, so only then is the lock released below.
            locked = acquired == S_OK;
            // work runs only after the lock and Initialize both pass. initialized records that
            // Initialize succeeded, so Uninitialize is called only for an object that was
            // initialised.
            if (result.Note(acquired) && result.Note(netCfg->Initialize(nullptr))) {
                initialized = true;
                work(*netCfg, runtime, result);
            }
        }
        // Teardown runs in reverse order: Uninitialize first, then the lock is released.
        if (initialized)
            netCfg->Uninitialize();
        if (locked)
            lock->ReleaseWriteLock();
    }
    coUninitialize();
    // Returns the first failing HRESULT or Stop code, or else the last success noted.
    return result.Value();
}

OBO_TOKEN UserToken() {
    OBO_TOKEN token;
    // OBO_USER marks the install or removal as made on the user's behalf.
    token.Type = OBO_USER;
    return token;
}

// Gives an empty string when the name cannot be read. The instance id is never empty, so such an
// adapter never matches.
std::string BindNameOf(INetCfgComponent& component, const ComRuntime& runtime) {
    LPWSTR name = nullptr;
    if (FAILED(component.GetBindName(&name)))
        return {};
    std::string narrow = NarrowFromWide(name);
    runtime.FreeText(name);
    return narrow;
}

// Steps 1 and 2 of the unbind: the adapter's NetCfgInstanceId from the service's
// "EnabledBindings". 0 with the id, or the step's error.
LONG AdapterInstanceIdOfService(const char* serviceName, std::string* instanceId) {
    // A backslash in the name could reach a key outside the service's own, so such names are
    // rejected, along with null and empty ones.
    if (serviceName == nullptr || *serviceName == '\0' ||
        std::string_view(serviceName).find('\\') != std::string_view::npos)
        return kUnbindNotFound;
    // Step 1: the service's Parameters key must hold a non-empty EnabledBindings; any failure in
    // this step gives kUnbindNotFound.
    RegistryKey parameters;
    if (parameters.Open(HKEY_LOCAL_MACHINE, std::string("System\\CurrentControlSet\\Services\\") +
                                                serviceName + "\\Parameters") != ERROR_SUCCESS)
        return kUnbindNotFound;
    const auto enabled = parameters.QueryString("EnabledBindings", kMaxEnabledBindingsBytes);
    if (!enabled || enabled->empty())
        return kUnbindNotFound;

    // Step 2 follows that value to its Enum key, then the Driver value to its Class key, and reads
    // NetCfgInstanceId there. Any failure in this step gives ERROR_BAD_PATHNAME.
    RegistryKey device;
    if (device.Open(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Enum\\" + *enabled) !=
        ERROR_SUCCESS)
        return ERROR_BAD_PATHNAME;
    const auto driver = device.QueryString("Driver", kMaxEnabledBindingsBytes);
    if (!driver || driver->empty())
        return ERROR_BAD_PATHNAME;
    RegistryKey driverKey;
    if (driverKey.Open(HKEY_LOCAL_MACHINE,
                       "System\\CurrentControlSet\\Control\\Class\\" + *driver) != ERROR_SUCCESS)
        return ERROR_BAD_PATHNAME;
    const auto id = driverKey.QueryString("NetCfgInstanceId", kMaxInstanceIdBytes);
    if (!id || id->empty())
        return ERROR_BAD_PATHNAME;
    *instanceId = *id;
    return 0;
}

}  // namespace

// Searches the four accepted names in order and takes the first match: "netclient" gives
// GUID_DEVCLASS_NETCLIENT. Any other name, the empty one included, gives nullopt.
std::optional<GUID> NetClassOfName(std::string_view name) {
    for (const NetClassName& entry : kNetClassNames) {
        if (EqualsIgnoringCase(entry.name, name))
            return entry.classGuid;
    }
    return std::nullopt;
}

LONG InstallComponent2K(HWND owner, const char* className, const char* componentId) {
    // A null class name becomes empty and fails the lookup, so it also gets the warning box.
    const std::string name = className != nullptr ? className : "";
    const std::optional<GUID> classGuid = NetClassOfName(name);
    // The class is checked before the component id, so an unknown class shows its box even when
    // the id is also missing.
    if (!classGuid) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "Unknown net class specified = <%s>\nInstallation aborted.\n", name.c_str());
        MessageBoxA(owner, text, "NCINST.DLL", MB_OK | MB_ICONWARNING);
        return kUnknownNetClass;
    }
    if (componentId == nullptr || *componentId == '\0')
        return E_INVALIDARG;
    const std::u16string id = WideFromNarrow(componentId);
    return WithNetCfg(
        kInstallLockTimeoutMs, [&](INetCfg& netCfg, const ComRuntime&, ComResult& result) {
            ComPtr<INetCfgClassSetup> setup;
            if (!result.Note(
                    netCfg.QueryNetCfgClass(&*classGuid, IID_INetCfgClassSetup, setup.OutVoid())))
                return;
            OBO_TOKEN token = UserToken();
            ComPtr<INetCfgComponent> component;
            // Install places the new component in component. Apply runs only after a successful
            // install.
            if (!result.Note(setup->Install(id.c_str(), &token, NSF_POSTSYSINSTALL, 0, nullptr,
                                            nullptr, component.Out())))
                return;
            result.Note(netCfg.Apply());
        });
}

LONG RemoveComponent2K(const char* componentId) {
    if (componentId == nullptr || *componentId == '\0')
        return E_INVALIDARG;
    const std::u16string id = WideFromNarrow(componentId);
    return WithNetCfg(
        kInstallLockTimeoutMs, [&](INetCfg& netCfg, const ComRuntime&, ComResult& result) {
            ComPtr<INetCfgComponent> component;
            // FindComponent can succeed without returning a component when the id is not
            // installed, so the null check comes after the Note.
            if (!result.Note(netCfg.FindComponent(id.c_str(), component.Out())))
                return;
            if (!component) {
                result.Stop(kComponentNotFound);  // not installed: nothing to remove
                return;
            }
            // The component's own class picks the class setup interface, so the caller never has
            // to name the class.
            GUID classGuid{};
            if (!result.Note(component->GetClassGuid(&classGuid)))
                return;
            ComPtr<INetCfgClassSetup> setup;
            if (!result.Note(
                    netCfg.QueryNetCfgClass(&classGuid, IID_INetCfgClassSetup, setup.OutVoid())))
                return;
            OBO_TOKEN token = UserToken();
            if (!result.Note(setup->DeInstall(component.Get(), &token, nullptr)))
                return;
            result.Note(netCfg.Apply());
        });
}

// The registry steps run first, so an unknown service returns their code without any COM work.
LONG UnbindStandardComponents(const char* serviceName) {
    std::string instanceId;
    if (const LONG step = AdapterInstanceIdOfService(serviceName, &instanceId); step != 0)
        return step;
    return WithNetCfg(
        kUnbindLockTimeoutMs, [&](INetCfg& netCfg, const ComRuntime& runtime, ComResult& result) {
            ComPtr<IEnumNetCfgComponent> adapters;
            if (!result.Note(netCfg.EnumComponents(&GUID_DEVCLASS_NET, adapters.Out())))
                return;
            ComPtr<INetCfgComponent> adapter;
            // Adapters are fetched one at a time. The loop ends on anything but S_OK with one
            // fetched, which covers both the end of the list and an error. The first adapter whose
            // bind name equals the instance id, ignoring case, is kept.
            for (;;) {
                ComPtr<INetCfgComponent> candidate;
                ULONG fetched = 0;
                if (adapters->Next(1, candidate.Out(), &fetched) != S_OK || fetched != 1)
                    break;
                if (EqualsIgnoringCase(BindNameOf(*candidate, runtime), instanceId)) {
                    adapter = std::move(candidate);
                    break;
                }
            }
            // No matching adapter ends the chain with kUnbindNotFound, the same code as an unknown
            // service.
            if (!adapter) {
                result.Stop(kUnbindNotFound);
                return;
            }
            // The components are unbound in table order. A failure stops the remaining ones and
            // skips Apply.
            for (const char16_t* id : kUnboundComponents) {
                ComPtr<INetCfgComponent> component;
                if (!result.Note(netCfg.FindComponent(id, component.Out())))
                    return;
                if (!component)
                    continue;  // not installed: nothing bound to the adapter
                ComPtr<INetCfgComponentBindings> bindings;
                if (!result.Note(component->QueryInterface(IID_INetCfgComponentBindings,
                                                           bindings.OutVoid())) ||
                    !result.Note(bindings->UnbindFrom(adapter.Get())))
                    return;
            }
            // A single Apply covers all the unbinds together.
            result.Note(netCfg.Apply());
        });
}
