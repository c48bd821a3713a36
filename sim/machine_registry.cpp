/*
 * Fills the simulated registry hives from a machine description for one operating-system family.
 * BuildMachineRegistry creates the family's adapter enumeration key, then each adapter's driver
 * key, service key, TCP/IP settings and, on XP, its wireless-service key. It then writes the
 * description's own HKLM and HKCU trees. A Writer carries the first failure through all these
 * steps, and the hive transaction is committed only when no write failed. The key-path helpers
 * give the places that other code reads back with the ReadRegistry functions, which look only
 * under HKEY_LOCAL_MACHINE.
 */
#include "sim/machine_registry.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/case_fold.h"
#include "platform/le_bytes.h"
#include "platform/registry_api.h"

namespace {

// Paths under HKEY_LOCAL_MACHINE; BuildMachineRegistry picks one of the first three as the
// family's adapter enumeration base.
constexpr char kClassNet9x[] = "System\\CurrentControlSet\\Services\\Class\\Net";
constexpr char kClassNet2000[] =
    "System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
constexpr char kNetworkCardsNT4[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
// Ends in a backslash, so a service or interface name is appended directly.
constexpr char kServices[] = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr char kTcpipInterfaces[] =
    "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";
constexpr char kNetTrans9x[] = "System\\CurrentControlSet\\Services\\Class\\NetTrans\\";
constexpr char kWzcInterfaces[] = "SOFTWARE\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\";
constexpr char kMstcp9x[] = "System\\CurrentControlSet\\Services\\VxD\\MSTCP";

// An open key that closes itself.
class Key {
  public:
    Key() = default;
    // Takes over the handle; copying is deleted so each handle is closed only once, by the
    // destructor.
    explicit Key(HKEY key) : key_(key) {}
    ~Key() {
        if (key_ != HKEY_NULL)
            RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }
    // Receives the handle from RegCreateKeyExA or RegOpenKeyExA; the destructor then closes it.
    HKEY* out() { return &key_; }

  private:
    HKEY key_ = HKEY_NULL;
};

// Writes into the hives and remembers the first failure.
class Writer {
  public:
    // Opens (creating) root\path; created tells whether it is new.
    bool Create(HKEY root, const std::string& path, Key* key, bool* created = nullptr) {
        DWORD disposition = 0;
        const LONG result =
            RegCreateKeyExA(root, path.c_str(), KEY_ALL_ACCESS, key->out(), &disposition);
        if (result != ERROR_SUCCESS) {
            Failed("cannot create key " + path, result);
            return false;
        }
        // Callers seed default values only when this is true, so values already in an existing key
        // are kept.
        if (created != nullptr)
            *created = disposition == REG_CREATED_NEW_KEY;
        return true;
    }
    void Raw(const Key& key, const std::string& name, DWORD type, const std::vector<BYTE>& data) {
        const LONG result = RegSetValueExA(key.get(), name.c_str(), type, data.data(),
                                           static_cast<DWORD>(data.size()));
        if (result != ERROR_SUCCESS)
            Failed("cannot write value " + name, result);
    }
    void Text(const Key& key, const std::string& name, const std::string& text,
              DWORD type = REG_SZ) {
        // Strings are stored with their terminating zero, as in RegistryValueDesc: "Net" becomes 4
        // bytes.
        std::vector<BYTE> data(text.begin(), text.end());
        data.push_back(0);
        Raw(key, name, type, data);
    }
    void Number(const Key& key, const std::string& name, DWORD value) {
        // ReadRegistryNumber reads these four bytes back lowest byte first.
        const auto bytes = U32Bytes(value);
        Raw(key, name, REG_DWORD, {bytes.begin(), bytes.end()});
    }
    void Multi(const Key& key, const std::string& name, const std::vector<std::string>& entries) {
        std::vector<BYTE> data;
        for (const std::string& entry : entries) {
            data.insert(data.end(), entry.begin(), entry.end());
            data.push_back(0);
        }
        data.push_back(0);
        Raw(key, name, REG_MULTI_SZ, data);
    }
    // An empty path writes the values straight into parent; this is how an adapter's registry
    // description lands in its driver key. If a key cannot be created, its whole subtree is
    // skipped.
    void Tree(HKEY parent, const RegistryKeyDesc& desc) {
        Key key;
        if (!desc.path.empty()) {
            if (!Create(parent, desc.path, &key))
                return;
            parent = key.get();
        }
        for (const RegistryValueDesc& value : desc.values) {
            const LONG result =
                RegSetValueExA(parent, value.name.c_str(), value.type, value.data.data(),
                               static_cast<DWORD>(value.data.size()));
            if (result != ERROR_SUCCESS)
                Failed("cannot write value " + value.name, result);
        }
        for (const RegistryKeyDesc& subkey : desc.subkeys)
            Tree(parent, subkey);
    }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

  private:
    // Later failures are dropped, so the message names the first write that went wrong.
    void Failed(const std::string& what, LONG code) {
        if (error_.empty())
            error_ = "registry: " + what + " (error " + std::to_string(code) + ")";
    }
    std::string error_;
};

// "2004-03-15" becomes "3-15-2004", without leading zeros; any field sscanf cannot read stays 0,
// so an empty date gives "0-0-0".
std::string DateText(const std::string& isoDate) {
    int year = 0, month = 0, day = 0;
    std::sscanf(isoDate.c_str(), "%d-%d-%d", &year, &month, &day);
    return std::to_string(month) + "-" + std::to_string(day) + "-" + std::to_string(year);
}

std::string VersionText(const AdapterDesc& adapter) {
    const auto& v = adapter.driverVersion;
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

std::string LeaseAddress(std::size_t position) {
    return "192.168.1." + std::to_string(100 + position % 100);
}

// Creates Services\<serviceName>; the caller supplies the image path, whose prefix differs between
// families.
void WriteService(Writer& w, const AdapterDesc& adapter, const std::string& imagePath) {
    Key service;
    if (!w.Create(HKEY_LOCAL_MACHINE, kServices + adapter.serviceName, &service))
        return;
    w.Text(service, "ImagePath", imagePath, REG_EXPAND_SZ);
    w.Text(service, "DisplayName", adapter.description);
    w.Number(service, "Type", 1);  // kernel driver
    w.Number(service, "Start", 3);
    w.Number(service, "ErrorControl", 1);
}

// Windows 9x layout: the class key Net\<instance>, then an Enum device key bound to an MSTCP
// instance whose NetTrans key holds the address settings.
void WriteAdapter9x(Writer& w, const AdapterDesc& adapter, std::size_t position, int family) {
    const std::string keyPath = AdapterRegistryKey(adapter, family);
    Key key;
    if (!w.Create(HKEY_LOCAL_MACHINE, keyPath, &key))
        return;
    w.Text(key, "DriverDesc", adapter.description);
    w.Text(key, "MatchingDeviceId", adapter.matchingId);
    w.Text(key, "WlanIOC", adapter.model);
    w.Text(key, "DeviceVxDs", adapter.driverFile);
    w.Text(key, "DriverDate", DateText(adapter.driverDate));
    w.Tree(key.get(), adapter.registry);

    // The device's enumerator key binds it to TCP/IP, whose instance holds the address settings.
    const std::string matching = UpperCase(adapter.matchingId);
    // The matching id must have the form enumerator\id with both parts non-empty; otherwise only
    // the class key is written.
    const auto slash = matching.find('\\');
    if (slash == std::string::npos || slash == 0 || slash + 1 == matching.size())
        return;
    char deviceInstance[32];
    // The device number is position + 1 in two hex digits: adapter 0 gives DEV_01 and adapter 15
    // gives DEV_10.
    std::snprintf(deviceInstance, sizeof deviceInstance, "BUS_00&DEV_%02zX&FUNC_00", position + 1);
    Key device;
    if (!w.Create(HKEY_LOCAL_MACHINE, "Enum\\" + matching + "\\" + deviceInstance, &device))
        return;
    w.Text(device, "Driver", "Net\\" + adapter.instance);
    w.Text(device, "Class", "Net");
    w.Text(device, "DeviceDesc", adapter.description);
    w.Text(device, "HardwareID", matching);
    const std::string binding = "MSTCP\\" + adapter.instance;
    Key bindings;
    if (!w.Create(device.get(), "Bindings", &bindings))
        return;
    // The binding is recorded as a value name with empty text.
    w.Text(bindings, binding, "");
    Key protocol;
    if (!w.Create(HKEY_LOCAL_MACHINE, "Enum\\Network\\" + binding, &protocol))
        return;
    w.Text(protocol, "Driver", "NetTrans\\" + adapter.instance);
    Key tcpip;
    bool created = false;
    // Only a newly created NetTrans key gets the zero addresses, so existing settings are kept.
    if (!w.Create(HKEY_LOCAL_MACHINE, kNetTrans9x + adapter.instance, &tcpip, &created))
        return;
    if (created) {
        w.Text(tcpip, "DriverDesc", "TCP/IP");
        w.Text(tcpip, "IPAddress", "0.0.0.0");
        w.Text(tcpip, "IPMask", "0.0.0.0");
    }
    Key mstcp;
    // All adapters share the MSTCP key, so NameServer is seeded only by the call that creates it.
    if (!w.Create(HKEY_LOCAL_MACHINE, kMstcp9x, &mstcp, &created))
        return;
    if (created)
        w.Text(mstcp, "NameServer", "");
}

// Windows 2000/XP layout: class key, service key, the TCP/IP interface key named by
// NetCfgInstanceId, and on XP the wireless-service interface key.
void WriteAdapter2000(Writer& w, const AdapterDesc& adapter, std::size_t position, int family,
                      bool wzcInstalled) {
    Key key;
    if (!w.Create(HKEY_LOCAL_MACHINE, AdapterRegistryKey(adapter, family), &key))
        return;
    w.Text(key, "DriverDesc", adapter.description);
    w.Text(key, "NetCfgInstanceId", adapter.netCfgInstanceId);
    w.Text(key, "MatchingDeviceId", adapter.matchingId);
    w.Text(key, "WlanIOC", adapter.model);
    w.Text(key, "DeviceVxDs", adapter.driverFile);
    w.Text(key, "DriverDate", DateText(adapter.driverDate));
    w.Text(key, "DriverVersion", VersionText(adapter));
    w.Tree(key.get(), adapter.registry);
    WriteService(w, adapter, "system32\\DRIVERS\\" + adapter.driverFile);

    Key tcpip;
    bool created = false;
    if (!w.Create(HKEY_LOCAL_MACHINE, AdapterTcpipKey(adapter, position, family), &tcpip, &created))
        return;
    // A new interface starts with DHCP on and a lease address taken from the adapter's position.
    if (created) {
        w.Number(tcpip, "EnableDHCP", 1);
        w.Multi(tcpip, "IPAddress", {"0.0.0.0"});
        w.Multi(tcpip, "SubnetMask", {"0.0.0.0"});
        w.Text(tcpip, "DhcpIPAddress", LeaseAddress(position));
        w.Text(tcpip, "DhcpSubnetMask", "255.255.255.0");
        w.Multi(tcpip, "DhcpDefaultGateway", {"192.168.1.1"});
        w.Text(tcpip, "NameServer", "");
    }
    // Only on XP, and only when the description installs WZCSVC.
    if (family == kOSWinXP && wzcInstalled) {
        Key wzc;
        if (!w.Create(HKEY_LOCAL_MACHINE, kWzcInterfaces + adapter.netCfgInstanceId, &wzc,
                      &created))
            return;
        if (created)
            w.Number(wzc, "ControlFlags", 0x8000);  // the service manages the adapter
    }
}

// NT4 cards are numbered from 1: instance "0000" is read as decimal 0 and gives card "1".
void WriteAdapterNT4(Writer& w, const AdapterDesc& adapter, std::size_t position, int family) {
    const std::string card = std::to_string(std::stoi(adapter.instance) + 1);
    Key cardKey;
    if (!w.Create(HKEY_LOCAL_MACHINE, std::string(kNetworkCardsNT4) + "\\" + card, &cardKey))
        return;
    w.Text(cardKey, "ServiceName", adapter.serviceName);
    w.Text(cardKey, "Description", adapter.description);
    // Card 1 is titled "[1] " followed by the description.
    w.Text(cardKey, "Title", "[" + card + "] " + adapter.description);
    w.Text(cardKey, "ProductName", adapter.serviceName);
    WriteService(w, adapter, "System32\\drivers\\" + adapter.driverFile);
    Key parameters;
    // For NT4 this is Services\<serviceName>\Parameters, so the adapter values sit under its
    // service key.
    if (!w.Create(HKEY_LOCAL_MACHINE, AdapterRegistryKey(adapter, family), &parameters))
        return;
    w.Text(parameters, "VendorDesc", adapter.description);
    w.Text(parameters, "MatchingDeviceId", adapter.matchingId);
    w.Text(parameters, "WlanIOC", adapter.model);
    w.Tree(parameters.get(), adapter.registry);
    Key tcpip;
    bool created = false;
    // Parameters\Tcpip is the same key that AdapterTcpipKey gives for NT4.
    if (!w.Create(parameters.get(), "Tcpip", &tcpip, &created))
        return;
    if (created) {
        w.Number(tcpip, "EnableDHCP", 1);
        w.Multi(tcpip, "IPAddress", {"0.0.0.0"});
        w.Multi(tcpip, "SubnetMask", {"0.0.0.0"});
        w.Text(tcpip, "DhcpIPAddress", LeaseAddress(position));
        w.Text(tcpip, "DhcpSubnetMask", "255.255.255.0");
    }
}

}  // namespace

// NT4 uses the service's Parameters key, 2000/XP the network class key, and every other family the
// 9x Net class key; each ends in the adapter's instance except on NT4.
std::string AdapterRegistryKey(const AdapterDesc& adapter, int family) {
    if (family == kOSWinNT4)
        return kServices + adapter.serviceName + "\\Parameters";
    if (IsWin2000XPFamily(family))
        return std::string(kClassNet2000) + "\\" + adapter.instance;
    return std::string(kClassNet9x) + "\\" + adapter.instance;
}

// The name the family knows the adapter by: the service name on NT4, the NetCfgInstanceId on
// 2000/XP, and the instance elsewhere.
std::string AdapterServiceName(const AdapterDesc& adapter, int family) {
    if (family == kOSWinNT4)
        return adapter.serviceName;
    if (IsWin2000XPFamily(family))
        return adapter.netCfgInstanceId;
    return adapter.instance;
}

std::string AdapterDeviceName(const AdapterDesc& adapter, int family) {
    const std::string name = AdapterServiceName(adapter, family);
    // On NT families the name is prefixed with \Device\, so an XP adapter {X} becomes
    // "\Device\{X}"; other families get the bare name.
    return IsNTFamily(family) ? "\\Device\\" + name : name;
}

// The result depends only on family and adapter fields; position is not used.
std::string AdapterTcpipKey(const AdapterDesc& adapter, std::size_t /*position*/, int family) {
    if (IsWin2000XPFamily(family))
        return kTcpipInterfaces + adapter.netCfgInstanceId;
    if (family == kOSWinNT4)
        return AdapterRegistryKey(adapter, family) + "\\Tcpip";
    return kNetTrans9x + adapter.instance;
}

bool BuildMachineRegistry(const MachineDescription& desc, int family, std::string* error) {
    HiveTransaction transaction;
    Writer w;
    bool wzcInstalled = false;
    for (const ServiceDesc& service : desc.services) {
        // Matched case-insensitively; any installed entry counts.
        if (UpperCase(service.name) == "WZCSVC" && service.installed)
            wzcInstalled = true;
    }
    // The family's enumeration base exists even on a machine without adapters.
    {
        Key base;
        const char* basePath = family == kOSWinNT4         ? kNetworkCardsNT4
                               : IsWin2000XPFamily(family) ? kClassNet2000
                                                           : kClassNet9x;
        w.Create(HKEY_LOCAL_MACHINE, basePath, &base);
    }
    // Stops at the first failure, so later adapters are not written.
    for (std::size_t i = 0; i < desc.adapters.size() && w.ok(); ++i) {
        const AdapterDesc& adapter = desc.adapters[i];
        if (family == kOSWinNT4) {
            WriteAdapterNT4(w, adapter, i, family);
        } else if (IsWin2000XPFamily(family)) {
            WriteAdapter2000(w, adapter, i, family, wzcInstalled);
        } else {
            WriteAdapter9x(w, adapter, i, family);
        }
    }
    if (w.ok()) {
        // Written after the adapters, so these trees can overwrite adapter values. Only subkeys
        // are walked; values on the root descriptions themselves are not written.
        for (const RegistryKeyDesc& key : desc.hklm.subkeys)
            w.Tree(HKEY_LOCAL_MACHINE, key);
        for (const RegistryKeyDesc& key : desc.hkcu.subkeys)
            w.Tree(HKEY_CURRENT_USER, key);
    }
    if (!w.ok()) {
        *error = w.error();
        return false;
    }
    // Commit is reached only when every write succeeded.
    if (!transaction.Commit()) {
        *error = "registry: the machine's keys could not be committed";
        return false;
    }
    return true;
}

// Reads only under HKEY_LOCAL_MACHINE and only REG_SZ or REG_EXPAND_SZ values; environment
// references are returned unexpanded.
std::optional<std::string> ReadRegistryText(const std::string& keyPath, const char* name) {
    Key key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_READ, key.out()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key.get(), name, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return std::nullopt;
    // The extra zero byte ends the text even if the stored value has no terminator.
    std::vector<BYTE> data(size + 1, 0);
    if (RegQueryValueExA(key.get(), name, &type, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The second query reports the bytes actually copied; the text then stops at the first zero.
    data.resize(size);
    const auto end = std::find(data.begin(), data.end(), BYTE{0});
    return std::string(data.begin(), end);
}

std::optional<DWORD> ReadRegistryNumber(const std::string& keyPath, const char* name) {
    // A text value must be plain decimal: "16" gives 16, while "0x10" or "" gives nullopt with no
    // fallback to a REG_DWORD.
    if (auto text = ReadRegistryText(keyPath, name)) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(text->c_str(), &end, 10);
        if (text->empty() || *end != '\0' || value > 0xFFFFFFFFul)
            return std::nullopt;
        return static_cast<DWORD>(value);
    }
    Key key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_READ, key.out()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = 0;
    BYTE data[4] = {};
    DWORD size = sizeof data;
    // Only a REG_DWORD of exactly four bytes is accepted.
    if (RegQueryValueExA(key.get(), name, &type, data, &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != 4) {
        return std::nullopt;
    }
    // Bytes 10 00 00 00 give 16.
    return static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 |
           static_cast<DWORD>(data[2]) << 16 | static_cast<DWORD>(data[3]) << 24;
}

// Only REG_BINARY values are returned.
std::optional<std::vector<BYTE>> ReadRegistryBinary(const std::string& keyPath, const char* name) {
    Key key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), KEY_READ, key.out()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key.get(), name, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY) {
        return std::nullopt;
    }
    std::vector<BYTE> data(size, 0);
    // A zero-length value skips the second query and returns an empty vector.
    if (size != 0 && RegQueryValueExA(key.get(), name, &type, data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    data.resize(size);
    return data;
}
