// The machine the core simulates when neither a machine description nor a running wlansim is named
// (netpanelctl without --machine or --driver, netpanel without NETPANEL_MACHINE or
// NETPANEL_DRIVER).
#pragma once

#include <string_view>

// The description, as JSON of the machine description format.
std::string_view DemoMachineJson();
