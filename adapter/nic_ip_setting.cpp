/*
 * Finds the registry key where the TCP/IP stack keeps one adapter's address settings, reads it
 * into a cached profile, and writes a profile back. SetAdapter must run first: it records the
 * service name and matching id that GetTcpipKey, UpdateIPSetting and RestartDevice depend on.
 * UpdateIPSetting skips the read while the registry stamp is unchanged, and raises
 * kNICEventIPSetting through the virtual Notify. ApplyIPSetting writes the values, reads them
 * back, and then restarts the device. During the restart, the process-wide wait-cursor hook is
 * shown through a scoped WaitCursor.
 */
#include "adapter/nic_ip_setting.h"

#include <algorithm>
#include <mutex>

#include "adapter/adapter_service_name.h"
#include "adapter/nic_events.h"
#include "config/registry.h"
#include "platform/case_fold.h"
#include "platform/device_restart.h"
#include "platform/os_version.h"
#include "platform/registry_api.h"
#include "platform/trace.h"

namespace {

// The adapter's service name is appended to this key to form the 2000/XP settings key.
constexpr char kTcpipInterfaces[] =
    "\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\";
// The TCP/IP instance's Driver value is appended to this key to form the 9x settings key.
constexpr char kClass9x[] = "\\System\\CurrentControlSet\\Services\\Class\\";
// On 9x the name servers are stored here, not in the adapter's settings key.
constexpr char kMSTCP9x[] = "\\System\\CurrentControlSet\\Services\\VxD\\MSTCP";
// On 9x this address marks DHCP, both when reading (UpdateIPSetting) and when writing
// (ApplyIPSetting).
constexpr char kZeroAddress[] = "0.0.0.0";

// Guards g_waitCursor, which SetWaitCursorHook may replace from another thread.
std::mutex g_hookMutex;
WaitCursorHook g_waitCursor;

// Shows the wait cursor for the lifetime of the object.
class WaitCursor {
  public:
    // The hook is copied under the lock and called outside it. Because both calls use the same
    // copy, the busy and idle calls reach the same hook even if it is replaced in between.
    WaitCursor() {
        std::lock_guard lock(g_hookMutex);
        hook_ = g_waitCursor;
        if (hook_)
            hook_(true);
    }
    ~WaitCursor() {
        if (hook_)
            hook_(false);
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    WaitCursorHook hook_;
};

// Splits at separator and parses each entry, stopping at the end or at the first entry that parses
// to address 0.
std::vector<DWORD> ParseAddressList(const std::string& text, char separator) {
    std::vector<DWORD> list;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        const DWORD address =
            CNICProfileIPSetting::IPFromString(text.substr(start, end - start).c_str());
        if (address == 0)
            break;
        list.push_back(address);
        start = end + 1;
    }
    return list;
}

std::vector<DWORD> ReadStringList(CRegistry& reg, const char* name) {
    if (!reg.ValueExists(name))
        return {};
    return ParseAddressList(reg.GetString(name), ',');
}

// A negative result from GetMultiString counts as an absent value and gives an empty list.
std::vector<DWORD> ReadMultiStringList(CRegistry& reg, const char* name) {
    std::string data;
    if (reg.GetMultiString(name, data) < 0)
        return {};
    return ParseAddressList(data, '\0');
}

// An empty list gives an empty string, which WriteMultiString turns into a single zero character.
std::string JoinAddresses(const std::vector<DWORD>& list) {
    std::string text;
    for (DWORD address : list) {
        if (!text.empty())
            text += ',';
        text += CNICProfileIPSetting::IPToString(address);
    }
    return text;
}

// A comma-separated list as a multi-string: each comma becomes a zero character, and the list
// ends with the terminating empty string.
BOOL WriteMultiString(CRegistry& reg, const char* name, const std::string& commaList) {
    std::string data = commaList;
    std::replace(data.begin(), data.end(), ',', '\0');
    data.push_back('\0');
    return reg.SetMultiString(name, data.data(), static_cast<DWORD>(data.size()));
}

}  // namespace

void SetWaitCursorHook(WaitCursorHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_waitCursor = std::move(hook);
}

WaitCursorHook GetWaitCursorHook() {
    std::lock_guard lock(g_hookMutex);
    return g_waitCursor;
}

// The base drops every code, so events from UpdateIPSetting reach nobody unless a derived class
// overrides this.
void CNICIPSetting::Notify(DWORD) {}

BOOL CNICIPSetting::SetAdapter(const std::string& registryKey) {
    if (!m_strNICServiceName.empty()) {
        Trace("error: NICServiceName has been set!\n");
        return FALSE;
    }
    // The key need not be readable: TRUE is still returned. An empty MatchingDeviceId later makes
    // FindTcpipKey9x and RestartDevice fail.
    m_strNICServiceName = AdapterServiceNameFromKey(registryKey);
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly(registryKey))
        m_strMatchingDeviceId = reg.GetString("MatchingDeviceId");
    UpdateIPSetting();
    return TRUE;
}

BOOL CNICIPSetting::GetTcpipKey(std::string& out) {
    out.clear();
    if (m_strNICServiceName.empty())
        return FALSE;
    const int family = GetOSFamily();
    // The 2000/XP key is built from the service name alone, without checking that it exists. The
    // 9x key is searched for, and every other family gets none.
    if (IsWin2000XPFamily(family)) {
        out = kTcpipInterfaces + m_strNICServiceName;
        return TRUE;
    }
    if (IsWin9xFamily(family) && FindTcpipKey9x(out))
        return TRUE;
    out.clear();
    return FALSE;
}

// The 9x family keeps the settings in the class key of the TCP/IP instance bound to the adapter:
// the adapter's device under Enum names its binding, whose Enum\Network key names that instance.
BOOL CNICIPSetting::FindTcpipKey9x(std::string& out) {
    // Walks the chain from the matching id to the enumerator's device, then to the instance whose
    // Driver is "Net\<service>", then to its MSTCP binding, then to that binding's Driver. For a
    // matching id "ABC\DEF", the enumerator is "ABC". Any key that is missing along the way ends
    // the search with FALSE.
    const std::string& matching = m_strMatchingDeviceId;
    const std::size_t slash = matching.find('\\');
    if (matching.empty() || slash == std::string::npos)
        return FALSE;
    const std::string enumerator = matching.substr(0, slash);

    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly("\\Enum\\" + enumerator))
        return FALSE;
    CStringList devices;
    reg.GetSubKeyNames(devices);
    std::string device;
    for (const std::string& d : devices) {
        // The enumerator's device key agrees with the matching id over the id's length.
        if (StartsWithFolded(enumerator + "\\" + d, matching)) {
            device = d;
            break;
        }
    }
    if (device.empty())
        return FALSE;

    const std::string deviceKey = "\\Enum\\" + enumerator + "\\" + device;
    if (!reg.OpenKeyReadOnly(deviceKey))
        return FALSE;
    CStringList instances;
    reg.GetSubKeyNames(instances);
    const std::string wanted = "Net\\" + m_strNICServiceName;
    std::string instanceKey;
    for (const std::string& instance : instances) {
        // A single instance key that cannot be opened ends the whole search, not just that
        // candidate.
        if (!reg.OpenKeyReadOnly(deviceKey + "\\" + instance))
            return FALSE;
        // The comparison ignores case, so "net\x" matches "Net\X".
        if (UpperCase(reg.GetString("Driver")) == UpperCase(wanted)) {
            instanceKey = deviceKey + "\\" + instance;
            break;
        }
    }
    if (instanceKey.empty())
        return FALSE;

    if (!reg.OpenKeyReadOnly(instanceKey + "\\Bindings"))
        return FALSE;
    CStringList bindings;
    reg.GetValueNames(bindings);
    // The first binding value whose name contains MSTCP in any case is taken.
    auto tcp = std::find_if(bindings.begin(), bindings.end(), [](const std::string& name) {
        return UpperCase(name).find("MSTCP") != std::string::npos;
    });
    if (tcp == bindings.end())
        return FALSE;

    if (!reg.OpenKeyReadOnly("\\Enum\\Network\\" + *tcp))
        return FALSE;
    const std::string driver = reg.GetString("Driver");
    if (driver.empty())
        return FALSE;
    out = kClass9x + driver;
    return TRUE;
}

const CNICProfileIPSetting& CNICIPSetting::UpdateIPSetting() {
    // A stamp of 0 never matches, so that case is always read. The stamp, family and name are
    // recorded before reading, so a read that finds no key is not retried until one of them
    // changes.
    const std::uint64_t stamp = RegistryReadStamp();
    const int family = GetOSFamily();
    if (stamp != 0 && stamp == m_registryStamp && family == m_nStampFamily &&
        m_strNICServiceName == m_strStampServiceName) {
        return m_CurrentIPSetting;
    }
    m_registryStamp = stamp;
    m_nStampFamily = family;
    m_strStampServiceName = m_strNICServiceName;

    // When no key is found or opened, fresh keeps its Reset state, and that state replaces the
    // cache if it differs.
    CNICProfileIPSetting fresh;
    fresh.Reset();
    bool changed = false;
    std::string path;
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (GetTcpipKey(path) && reg.OpenKeyReadOnly(path)) {
        const bool win9x = IsWin9xFamily(GetOSFamily());
        fresh.m_bIPSettingEnabled = TRUE;
        if (win9x) {
            fresh.m_bDHCP = reg.GetString("IPAddress").find(kZeroAddress) != std::string::npos;
        } else {
            fresh.m_bDHCP = reg.GetDWORD("EnableDHCP") != 0 ? TRUE : FALSE;
        }
        if (fresh.m_bDHCP) {
            const DWORD address =
                CNICProfileIPSetting::IPFromString(reg.GetString("DhcpIPAddress").c_str());
            const DWORD mask =
                CNICProfileIPSetting::IPFromString(reg.GetString("DhcpSubnetMask").c_str());
            // The lease address and mask are kept outside the profile, so a lease change alone
            // also raises the event even though the profile compares equal.
            if (address != m_dwDhcpIPAddress || mask != m_dwDhcpSubnetMask)
                changed = true;
            m_dwDhcpIPAddress = address;
            m_dwDhcpSubnetMask = mask;
        } else if (win9x) {
            const DWORD address =
                CNICProfileIPSetting::IPFromString(reg.GetString("IPAddress").c_str());
            // 9x holds a single address. Its mask is read only when the address is nonzero.
            if (address != 0) {
                fresh.m_aIPAndMask.push_back(
                    {address, CNICProfileIPSetting::IPFromString(reg.GetString("IPMask").c_str())});
            }
            fresh.m_aGateway = ReadStringList(reg, "DefaultGateway");
            CRegistry mstcp;
            mstcp.SetRootKey(HKEY_LOCAL_MACHINE);
            if (mstcp.OpenKeyReadOnly(kMSTCP9x))
                fresh.m_aDNS = ReadStringList(mstcp, "NameServer");
        } else {
            const std::vector<DWORD> addresses = ReadMultiStringList(reg, "IPAddress");
            const std::vector<DWORD> masks = ReadMultiStringList(reg, "SubnetMask");
            // Addresses and masks are paired by position; mismatched counts give no pairs at all.
            // For example, 2 addresses and 1 mask leave m_aIPAndMask empty.
            if (addresses.size() == masks.size()) {
                for (std::size_t i = 0; i < addresses.size(); ++i)
                    fresh.m_aIPAndMask.push_back({addresses[i], masks[i]});
            }
            fresh.m_aGateway = ReadMultiStringList(reg, "DefaultGateway");
            fresh.m_aDNS = ReadStringList(reg, "NameServer");
        }
    }
    if (fresh != m_CurrentIPSetting) {
        m_CurrentIPSetting.Copy(fresh);
        changed = true;
    }
    // Raised at most once per call, whether the profile changed, the lease changed, or both.
    if (changed)
        Notify(kNICEventIPSetting);
    return m_CurrentIPSetting;
}

BOOL CNICIPSetting::ApplyIPSetting(const CNICProfileIPSetting* ip) {
    if (ip == nullptr || !ip->m_bIPSettingEnabled)
        return FALSE;
    // Re-read first, so the comparison is against what the registry holds now and not against a
    // stale cache. An equal profile writes nothing and restarts nothing.
    UpdateIPSetting();
    if (*ip == m_CurrentIPSetting)
        return FALSE;
    std::string path;
    if (!GetTcpipKey(path))
        return FALSE;
    CRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(path, TRUE))
        return FALSE;
    const bool win9x = IsWin9xFamily(GetOSFamily());
    // Only the non-9x families keep an EnableDHCP flag; 9x encodes DHCP in the zero addresses
    // written below.
    if (!win9x)
        reg.SetDWORD("EnableDHCP", ip->m_bDHCP ? 1 : 0);
    if (ip->m_bDHCP) {
        if (win9x) {
            reg.SetString("IPAddress", kZeroAddress);
            reg.SetString("IPMask", kZeroAddress);
            reg.SetString("DefaultGateway", kZeroAddress);
        } else {
            // The zero address makes a one-entry multi-string. DefaultGateway is deleted rather
            // than emptied.
            WriteMultiString(reg, "IPAddress", kZeroAddress);
            WriteMultiString(reg, "SubnetMask", kZeroAddress);
            reg.DeleteValue("DefaultGateway");
        }
    } else {
        const std::string gateways = JoinAddresses(ip->m_aGateway);
        const std::string nameServers = JoinAddresses(ip->m_aDNS);
        if (win9x) {
            // 9x has room for one pair only, so just the first pair is written. With no pairs, the
            // old address and mask stay.
            if (!ip->m_aIPAndMask.empty()) {
                reg.SetString("IPAddress",
                              CNICProfileIPSetting::IPToString(ip->m_aIPAndMask.front().dwIP));
                reg.SetString("IPMask",
                              CNICProfileIPSetting::IPToString(ip->m_aIPAndMask.front().dwMask));
            }
            reg.SetString("DefaultGateway", gateways);
            CRegistry mstcp;
            mstcp.SetRootKey(HKEY_LOCAL_MACHINE);
            if (mstcp.OpenKey(kMSTCP9x, TRUE))
                mstcp.SetString("NameServer", nameServers);
        } else {
            // The values left by the DHCP lease are deleted before the static values are written.
            for (const char* name : {"DhcpIPAddress", "DhcpSubnetMask", "DhcpNameServer",
                                     "DhcpDefaultGateway", "DhcpSubnetMaskOpt"}) {
                reg.DeleteValue(name);
            }
            std::vector<DWORD> addresses;
            std::vector<DWORD> masks;
            for (const LumoIPAndMask& pair : ip->m_aIPAndMask) {
                addresses.push_back(pair.dwIP);
                masks.push_back(pair.dwMask);
            }
            WriteMultiString(reg, "IPAddress", JoinAddresses(addresses));
            WriteMultiString(reg, "SubnetMask", JoinAddresses(masks));
            WriteMultiString(reg, "DefaultGateway", gateways);
            // One metric of 1 per gateway. For example, 3 gateways give "1,1,1", and none give an
            // empty string, which becomes a single zero character.
            std::string metrics;
            for (std::size_t i = 0; i < ip->m_aGateway.size(); ++i)
                metrics += i == 0 ? "1" : ",1";
            WriteMultiString(reg, "DefaultGatewayMetric", metrics);
            reg.SetString("NameServer", nameServers);
        }
    }
    // The key is closed before the re-read and the restart.
    reg.Close();
    // The re-read refreshes the cache from what was written and raises kNICEventIPSetting for the
    // change. The result of the call is that of the restart.
    UpdateIPSetting();
    return RestartDevice();
}

BOOL CNICIPSetting::RestartDevice() {
    if (m_strMatchingDeviceId.empty())
        return FALSE;
    DeviceRestart* installer = CurrentDeviceRestart();
    if (installer == nullptr)
        return FALSE;
    // The wait cursor stays up while present devices are listed and the chosen one is restarted.
    WaitCursor cursor;
    std::vector<NetDeviceInfo> devices;
    if (!installer->ListPresentNetDevices(&devices))
        return FALSE;
    const std::string matching = UpperCase(m_strMatchingDeviceId);
    // Hardware ids are matched case-insensitively, and a device whose id contains the matching id
    // anywhere counts. Only the first such device is restarted; with none, the result is FALSE.
    for (const NetDeviceInfo& device : devices) {
        for (const std::string& id : device.hardwareIds) {
            if (UpperCase(id).find(matching) != std::string::npos)
                return installer->RestartDevice(device.instanceId);
        }
    }
    return FALSE;
}
