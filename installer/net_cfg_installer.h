// The Windows 2000/XP exports of the installer library: install and remove a network component
// and unbind the standard client, server and TCP/IP from an adapter, through the network
// configuration interfaces of the COM runtime "OLE32.DLL", loaded for the call and freed
// afterwards.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "platform/net_cfg_com.h"
#include "platform/win_types.h"

// Lock timeouts of the calls.
inline constexpr DWORD kInstallLockTimeoutMs = 5000;
inline constexpr DWORD kUnbindLockTimeoutMs = 15000;
inline constexpr const char16_t* kLockClient = u"NCINST32";
// Result when the COM runtime or one of its three entry points is missing.
inline constexpr LONG kComRuntimeMissing = -1;
// Result of a component id that is not installed, and of an unknown class name.
inline constexpr HRESULT kComponentNotFound = static_cast<HRESULT>(0x80070002u);
inline constexpr HRESULT kUnknownNetClass = E_INVALIDARG;
// Results of the unbind steps that read the registry.
inline constexpr LONG kUnbindNotFound = 1;
inline constexpr LONG ERROR_BAD_PATHNAME = 161;

// The network classes the installer accepts, compared without regard to case.
struct NetClassName {
    std::string_view name;
    GUID classGuid;
};
inline constexpr std::array<NetClassName, 4> kNetClassNames{{
    {"Net", GUID_DEVCLASS_NET},
    {"NetClient", GUID_DEVCLASS_NETCLIENT},
    {"NetService", GUID_DEVCLASS_NETSERVICE},
    {"NetTrans", GUID_DEVCLASS_NETTRANS},
}};
std::optional<GUID> NetClassOfName(std::string_view name);

// The components unbound from the adapter, in this order.
inline constexpr std::array<const char16_t*, 3> kUnboundComponents{u"ms_tcpip", u"ms_msclient",
                                                                   u"ms_server"};

LONG InstallComponent2K(HWND owner, const char* className, const char* componentId);
LONG RemoveComponent2K(const char* componentId);
LONG UnbindStandardComponents(const char* serviceName);
