// The device installer's view of the present network adapters (class
// {4D36E972-E325-11CE-BFC1-08002BE10318}) with their hardware ids, and the property-change restart
// of one of them. Served by the simulated machine; null when none is installed.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

struct NetDeviceInfo {
    std::string instanceId;
    std::vector<std::string> hardwareIds;  // most specific first
};

class DeviceRestart {
  public:
    virtual ~DeviceRestart() = default;
    // The present devices of the network adapter class.
    virtual BOOL ListPresentNetDevices(std::vector<NetDeviceInfo>* devices) = 0;
    // Stops and restarts the device (DIF_PROPERTYCHANGE / DICS_PROPCHANGE). FALSE if the device is
    // not present.
    virtual BOOL RestartDevice(const std::string& instanceId) = 0;
};

DeviceRestart* CurrentDeviceRestart();
void SetCurrentDeviceRestart(DeviceRestart* restart);
