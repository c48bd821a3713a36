// The COM runtime's and the network configuration interfaces' binary contract, as our stand-in of
// the COM runtime library serves them: GUIDs, HRESULTs, wide strings of 16-bit units, and the
// interfaces as abstract classes whose virtual functions are the interface methods in their
// published order (so one object layout serves both sides of a library boundary).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win_types.h"

using HRESULT = std::int32_t;
using WCHAR = char16_t;
using LPCWSTR = const WCHAR*;
using LPWSTR = WCHAR*;

// The objects in this program return S_FALSE for a negative answer that is not an error, such as
// no component found or no change made, so a caller must compare with S_OK to tell it apart.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
// Session errors: calling in the wrong initialization state, or writing without holding the write
// lock.
inline constexpr HRESULT NETCFG_E_ALREADY_INITIALIZED = static_cast<HRESULT>(0x8004A020u);
inline constexpr HRESULT NETCFG_E_NOT_INITIALIZED = static_cast<HRESULT>(0x8004A021u);
inline constexpr HRESULT NETCFG_E_NO_WRITE_LOCK = static_cast<HRESULT>(0x8004A024u);
inline constexpr HRESULT NETCFG_E_COMPONENT_REMOVED_PENDING_REBOOT =
    static_cast<HRESULT>(0x8004A025u);

// Any HRESULT with the top bit set counts as failure, so both S_OK and S_FALSE pass this test.
inline bool FAILED(HRESULT hr) {
    return hr < 0;
}

// The COINIT values are separate bits and may be ORed into one mask.
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD NSF_POSTSYSINSTALL = 0x2;  // setup flags of INetCfgClassSetup::Install
inline constexpr DWORD OBO_USER = 1;

// The field order and widths match the 16-byte binary GUID, so a brace initializer lists Data1,
// Data2, Data3 and then the eight Data4 bytes; the defaulted == compares every field.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
    bool operator==(const GUID&) const = default;
};
using IID = GUID;
using CLSID = GUID;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
std::string GuidToText(const GUID& guid);
// The GUID of that text form (case-insensitive); FALSE for anything else.
BOOL GuidFromText(std::string_view text, GUID* guid);

// Compared against in QueryInterface and in object creation; each is written in the Data1, Data2,
// Data3, Data4 order of GUID.
inline constexpr GUID CLSID_CNetCfg{
    0x5B035261, 0x40F9, 0x11D1, {0xAA, 0xEC, 0x00, 0x80, 0x5F, 0xC1, 0x27, 0x0E}};
inline constexpr GUID IID_IUnknown{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_INetCfg{
    0xC0E8AE93, 0x306E, 0x11D1, {0xAA, 0xCF, 0x00, 0x80, 0x5F, 0xC1, 0x27, 0x0E}};
inline constexpr GUID IID_INetCfgLock{
    0xC0E8AE9F, 0x306E, 0x11D1, {0xAA, 0xCF, 0x00, 0x80, 0x5F, 0xC1, 0x27, 0x0E}};
inline constexpr GUID IID_INetCfgClassSetup{
    0xC0E8AE9D, 0x306E, 0x11D1, {0xAA, 0xCF, 0x00, 0x80, 0x5F, 0xC1, 0x27, 0x0E}};
inline constexpr GUID IID_INetCfgComponentBindings{
    0xC0E8AE9E, 0x306E, 0x11D1, {0xAA, 0xCF, 0x00, 0x80, 0x5F, 0xC1, 0x27, 0x0E}};
inline constexpr GUID IID_INetCfgComponent{
    0xC0E8AE99, 0x306E, 0x11D1, {0xAA, 0xCF, 0x00, 0x80, 0x5F, 0xC1, 0x27, 0x0E}};
inline constexpr GUID IID_IEnumNetCfgComponent{
    0xC0E8AE92, 0x306E, 0x11D1, {0xAA, 0xCF, 0x00, 0x80, 0x5F, 0xC1, 0x27, 0x0E}};

// The four setup classes that QueryNetCfgClass accepts; Install records the chosen one, as
// upper-case text, as the new component's class.
inline constexpr GUID GUID_DEVCLASS_NET{
    0x4D36E972, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
inline constexpr GUID GUID_DEVCLASS_NETCLIENT{
    0x4D36E973, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
inline constexpr GUID GUID_DEVCLASS_NETSERVICE{
    0x4D36E974, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
inline constexpr GUID GUID_DEVCLASS_NETTRANS{
    0x4D36E975, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// Names on whose behalf a component is installed or removed; members default to zero and null, and
// Install and DeInstall in this program take the pointer without reading it.
struct OBO_TOKEN {
    DWORD Type = 0;
    void* pncc = nullptr;
    LPCWSTR pszwManufacturer = nullptr;
    LPCWSTR pszwProduct = nullptr;
    LPCWSTR pszwDisplayName = nullptr;
    BOOL fRegistered = FALSE;
};

// Objects are freed only by the Release that brings their count to zero; this protected
// non-virtual destructor, repeated in each interface, keeps callers from deleting through an
// interface pointer.
class IUnknown {
  public:
    // On success writes a pointer that already carries one added reference; for an iid the object
    // does not serve, it writes null and returns E_NOINTERFACE.
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    ~IUnknown() = default;
};

class INetCfgComponent : public IUnknown {
  public:
    // Text getters return memory from AllocComText that the caller frees with FreeComText; on
    // failure the out pointer is null.
    virtual HRESULT GetDisplayName(LPWSTR* text) = 0;
    virtual HRESULT SetDisplayName(LPCWSTR text) = 0;
    virtual HRESULT GetHelpText(LPWSTR* text) = 0;
    virtual HRESULT GetId(LPWSTR* id) = 0;
    virtual HRESULT GetCharacteristics(DWORD* flags) = 0;
    virtual HRESULT GetInstanceGuid(GUID* guid) = 0;
    virtual HRESULT GetPnpDevNodeId(LPWSTR* id) = 0;
    virtual HRESULT GetClassGuid(GUID* guid) = 0;
    virtual HRESULT GetBindName(LPWSTR* name) = 0;

  protected:
    ~INetCfgComponent() = default;
};

class IEnumNetCfgComponent : public IUnknown {
  public:
    // Gives up to count new components, each carrying one reference owned by the caller; returns
    // S_FALSE when fewer than count remained, and fetched may be null only when count is 0 or 1.
    virtual HRESULT Next(ULONG count, INetCfgComponent** items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumNetCfgComponent** copy) = 0;

  protected:
    ~IEnumNetCfgComponent() = default;
};

class INetCfg : public IUnknown {
  public:
    virtual HRESULT Initialize(void* reserved) = 0;
    virtual HRESULT Uninitialize() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Cancel() = 0;
    // A null class GUID lists the components of every class.
    virtual HRESULT EnumComponents(const GUID* classGuid, IEnumNetCfgComponent** components) = 0;
    virtual HRESULT FindComponent(LPCWSTR id, INetCfgComponent** component) = 0;
    virtual HRESULT QueryNetCfgClass(const GUID* classGuid, const IID& iid, void** object) = 0;

  protected:
    ~INetCfg() = default;
};

class INetCfgLock : public IUnknown {
  public:
    // S_FALSE means someone else holds the lock; holder then receives that holder's name as COM
    // text.
    virtual HRESULT AcquireWriteLock(DWORD timeoutMs, LPCWSTR client, LPWSTR* holder) = 0;
    virtual HRESULT ReleaseWriteLock() = 0;
    virtual HRESULT IsWriteLocked(LPWSTR* holder) = 0;

  protected:
    ~INetCfgLock() = default;
};

class INetCfgClassSetup : public IUnknown {
  public:
    virtual HRESULT SelectAndInstall(HWND owner, OBO_TOKEN* obo, INetCfgComponent** component) = 0;
    virtual HRESULT Install(LPCWSTR id, OBO_TOKEN* obo, DWORD setupFlags, DWORD upgradeFromBuild,
                            LPCWSTR answerFile, LPCWSTR answerSections,
                            INetCfgComponent** component) = 0;
    // The component must belong to this setup class; references is set to null and never filled.
    virtual HRESULT DeInstall(INetCfgComponent* component, OBO_TOKEN* obo, LPWSTR* references) = 0;

  protected:
    ~INetCfgClassSetup() = default;
};

class INetCfgComponentBindings : public IUnknown {
  public:
    // Binding and unbinding need the write lock; S_FALSE when the store reports no change.
    virtual HRESULT BindTo(INetCfgComponent* lower) = 0;
    virtual HRESULT UnbindFrom(INetCfgComponent* lower) = 0;
    virtual HRESULT SupportsBindingInterface(DWORD flags, LPCWSTR interfaceName) = 0;
    virtual HRESULT IsBoundTo(INetCfgComponent* lower) = 0;
    virtual HRESULT IsBindableTo(INetCfgComponent* lower) = 0;

  protected:
    ~INetCfgComponentBindings() = default;
};

// Wide text helpers: 16-bit units from and to ASCII/UTF-8 bytes (units above 0x7F become '?').
std::u16string WideFromNarrow(std::string_view text);
// A null pointer gives an empty string; reading stops at the first zero unit.
std::string NarrowFromWide(const WCHAR* text);
