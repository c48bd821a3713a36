// The adapter's driver file and its version, read when an adapter object is attached.
#pragma once

#include <string>

// out = "%d.%d.%d.%d" of the file version in the file's version resource; empty when the file
// cannot be read or has none. path is a Windows path on the simulated drive (or a host path).
void GetFileVersionString(const std::string& path, std::string& out);

// The Windows path of the driver file of the adapter whose key (below HKEY_LOCAL_MACHINE) is
// registryKey: from "ImagePath" of its service key on NT 4, from "DeviceVxDs" of the adapter key
// elsewhere. Empty when it cannot be found.
void GetDriverFilePath(const std::string& registryKey, std::string& out);
