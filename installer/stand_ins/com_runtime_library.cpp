// Stand-in of the COM runtime (OLE32.DLL) for the network configuration object: apartment
// initialisation per thread, creation of the in-process configuration object, and the task
// allocator's free.
#include <map>
#include <memory>
#include <mutex>
#include <thread>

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

// The apartments of the threads, kept in a plain static: a thread_local with a destructor would
// pin the library in memory, and it is meant to be freed after each call.
struct Apartments {
    std::mutex mutex;
    std::map<std::thread::id, Apartment> byThread;
};

Apartments& AllApartments() {
    static Apartments apartments;
    return apartments;
}

__attribute__((constructor)) void Loaded() {
    NoteStandInLoad("OLE32.DLL");
}

}  // namespace

STAND_IN_EXPORT HRESULT CoInitializeEx(void* /*reserved*/, DWORD flags) {
    Apartments& apartments = AllApartments();
    std::lock_guard lock(apartments.mutex);
    Apartment& apartment = apartments.byThread[std::this_thread::get_id()];
    const DWORD mode = flags & COINIT_APARTMENTTHREADED ? COINIT_APARTMENTTHREADED : kMultiThreaded;
    if (apartment.initCount > 0) {
        if (apartment.mode != mode)
            return RPC_E_CHANGED_MODE;
        ++apartment.initCount;
        return S_FALSE;
    }
    if (EnsureMachineHives() != ERROR_SUCCESS)
        return E_FAIL;
    apartment.initCount = 1;
    apartment.mode = mode;
    apartment.clock = std::make_unique<CallClockScope>();
    return S_OK;
}

STAND_IN_EXPORT void CoUninitialize() {
    Apartments& apartments = AllApartments();
    std::lock_guard lock(apartments.mutex);
    const auto found = apartments.byThread.find(std::this_thread::get_id());
    if (found != apartments.byThread.end() && --found->second.initCount <= 0)
        apartments.byThread.erase(found);
}

STAND_IN_EXPORT HRESULT CoCreateInstance(const CLSID* clsid, void* outer, DWORD context,
                                         const IID* iid, void** object) {
    if (object == nullptr || clsid == nullptr || iid == nullptr)
        return E_POINTER;
    *object = nullptr;
    {
        Apartments& apartments = AllApartments();
        std::lock_guard lock(apartments.mutex);
        if (apartments.byThread.count(std::this_thread::get_id()) == 0)
            return CO_E_NOTINITIALIZED;
    }
    if (!(*clsid == CLSID_CNetCfg) || (context & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    if (outer != nullptr)
        return static_cast<HRESULT>(0x80040110u);  // CLASS_E_NOAGGREGATION
    return CreateNetCfgObject(*iid, object);
}

STAND_IN_EXPORT void CoTaskMemFree(void* memory) {
    FreeComText(memory);
}
