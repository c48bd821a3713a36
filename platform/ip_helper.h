// The IP helper's two adapter tables: the adapters bound to TCP/IP (by adapter name) and the
// interfaces (by index). An adapter counts as registered with the stack when its name is in the
// first table and its index in both. Served by the simulated machine; null when none is installed.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/win_types.h"

struct IpAdapterInfo {
    std::string adapterName;  // the adapter's service name
    std::string description;
    std::array<BYTE, 6> address{};
    DWORD index = 0;
};

struct IpInterfaceInfo {
    DWORD index = 0;
    std::string name;  // "\DEVICE\TCPIP_" + adapter name
};

class IpHelper {
  public:
    virtual ~IpHelper() = default;
    virtual BOOL GetAdaptersInfo(std::vector<IpAdapterInfo>* adapters) = 0;
    virtual BOOL GetInterfaceInfo(std::vector<IpInterfaceInfo>* interfaces) = 0;
};

IpHelper* CurrentIpHelper();
void SetCurrentIpHelper(IpHelper* helper);
