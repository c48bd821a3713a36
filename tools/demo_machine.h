// The machine netpanelctl simulates when neither --machine nor --driver is given.
#pragma once

#include <string_view>

// The description, as JSON of the machine description format.
std::string_view DemoMachineJson();
