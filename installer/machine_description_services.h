// The parts of a machine description (NETPANEL_MACHINE) the installer library needs, read without
// the simulator: the operating system ("os") and the services ("services": installed, state,
// stop_ms, start_ms, start_fails). Everything else in the description is left to the simulator
// that validates it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/service_table.h"
#include "platform/win_types.h"

struct DescribedService {
    std::string name;
    bool installed = true;
    std::optional<DWORD> state;  // SERVICE_RUNNING or SERVICE_STOPPED when given
    ServiceTiming timing;
};

struct DescribedMachine {
    std::optional<std::string> os;
    std::vector<DescribedService> services;
};

// Longest stop or start time a description may give (one hour).
inline constexpr DWORD kMaxDescribedServiceMs = 3600000;
// Largest description read.
inline constexpr std::size_t kMaxMachineDescriptionBytes = 4 * 1024 * 1024;

// Parses the text of a description. FALSE with a message naming the place for text that is not
// JSON or a service entry of the wrong shape.
bool ParseDescribedMachine(std::string_view text, DescribedMachine* machine, std::string* error);

// Reads the description file named by NETPANEL_MACHINE; an empty machine when the variable is not
// set. FALSE when the file cannot be read or parsed.
bool ReadDescribedMachine(DescribedMachine* machine, std::string* error);
