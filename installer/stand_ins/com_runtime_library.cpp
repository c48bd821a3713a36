// Stand-in of the COM runtime (OLE32.DLL) for the network configuration object: apartment
// initialisation per thread, creation of the in-process configuration object, and the task
// allocator's free.
#include <memory>

#include "installer/stand_ins/stand_in_load_log.h"
#include "platform/machine_environment.h"
#include "platform/net_cfg_com.h"
#include "platform/net_cfg_objects.h"
#include "platform/registry_api.h"

#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr DWORD kMultiThreaded = 0x0;

struct Apartment {
    int initCount = 0;
    DWORD mode = 0;
    std::unique_ptr<CallClockScope> clock;  // the waits of the apartment's calls
};
thread_local Apartment t_apartment;

__attribute__((constructor)) void Loaded() {
    NoteStandInLoad("OLE32.DLL");
}

}  // namespace

STAND_IN_EXPORT HRESULT CoInitializeEx(void* /*reserved*/, DWORD flags) {
    const DWORD mode = flags & COINIT_APARTMENTTHREADED ? COINIT_APARTMENTTHREADED : kMultiThreaded;
    if (t_apartment.initCount > 0) {
        if (t_apartment.mode != mode)
            return RPC_E_CHANGED_MODE;
        ++t_apartment.initCount;
        return S_FALSE;
    }
    if (EnsureMachineHives() != ERROR_SUCCESS)
        return E_FAIL;
    t_apartment.initCount = 1;
    t_apartment.mode = mode;
    t_apartment.clock = std::make_unique<CallClockScope>();
    return S_OK;
}

STAND_IN_EXPORT void CoUninitialize() {
    if (t_apartment.initCount > 0 && --t_apartment.initCount == 0)
        t_apartment.clock.reset();
}

STAND_IN_EXPORT HRESULT CoCreateInstance(const CLSID* clsid, void* outer, DWORD context,
                                         const IID* iid, void** object) {
    if (object == nullptr || clsid == nullptr || iid == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (t_apartment.initCount == 0)
        return CO_E_NOTINITIALIZED;
    if (!(*clsid == CLSID_CNetCfg) || (context & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    if (outer != nullptr)
        return static_cast<HRESULT>(0x80040110u);  // CLASS_E_NOAGGREGATION
    return CreateNetCfgObject(*iid, object);
}

STAND_IN_EXPORT void CoTaskMemFree(void* memory) {
    FreeComText(memory);
}
