// Where an adapter lives in the machine's registry for each operating-system family, and the
// writing of a machine description into the hives: adapter keys, driver services, TCP/IP keys,
// wireless zero configuration keys and the description's own registry section.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/machine_description.h"

// The adapter key as enumeration finds it (below HKEY_LOCAL_MACHINE): the class key on the 9x and
// 2000/XP families (and for family 0), the service's Parameters key on NT 4.
std::string AdapterRegistryKey(const AdapterDesc& adapter, int family);
// The device name the request channel opens: "\Device\{GUID}" on 2000/XP, "\Device\<service>" on
// NT 4, the 4-digit instance elsewhere.
std::string AdapterDeviceName(const AdapterDesc& adapter, int family);
// The adapter's service name as the program derives it (and as the IP helper reports it).
std::string AdapterServiceName(const AdapterDesc& adapter, int family);
// The TCP/IP settings key of the adapter, or empty where the family keeps none (NT 4).
std::string AdapterTcpipKey(const AdapterDesc& adapter, std::size_t position, int family);

// Writes the machine into the open hives. Values the description gives (and the adapters'
// identity values) are written; seed values (TCP/IP settings, wireless zero configuration flags)
// only where they are missing; everything else is left as it is. False with error on a registry
// failure.
bool BuildMachineRegistry(const MachineDescription& desc, int family, std::string* error);

// Reading driver parameters: a text value, or a number stored as REG_DWORD or as decimal text.
std::optional<std::string> ReadRegistryText(const std::string& key, const char* name);
std::optional<DWORD> ReadRegistryNumber(const std::string& key, const char* name);
// A REG_BINARY value's bytes.
std::optional<std::vector<BYTE>> ReadRegistryBinary(const std::string& key, const char* name);
