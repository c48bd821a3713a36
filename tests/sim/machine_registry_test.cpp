/*
 * Builds a simulated machine from a description through the SimTest fixture and reads back the
 * registry and driver files it creates, checking where each OS family keeps an adapter. On XP and
 * 2000 that is the class key, on 98 the Net class with an Enum chain to TCP/IP, and on NT4
 * NetworkCards with service Parameters. The same adapter fragment is spliced into every
 * description so the layouts can be compared. The last test builds twice from one description to
 * see which values a rebuild writes again and which survive.
 */
#include "sim/machine_registry.h"

#include <sys/stat.h>

#include "platform/case_fold.h"
#include "platform/file_version.h"
#include "sim_test_util.h"

namespace {

// Returns "<missing>" when ReadRegistryText yields nothing, so an absent value can be compared
// like any other string.
std::string Text(const std::string& key, const char* name) {
    return ReadRegistryText(key, name).value_or("<missing>");
}

// Lists the subkeys of root\\path in enumeration order, stopping at the first index RegEnumKeyExA
// refuses; a key that cannot be opened gives an empty list, and the returned length bounds each
// copied name.
std::vector<std::string> Subkeys(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    HKEY key = HKEY_NULL;
    if (RegOpenKeyExA(root, path.c_str(), KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

// Shared by the XP and 2000 tests, which both keep adapters under numbered subkeys of this key.
constexpr char kClass2000[] =
    "System\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
// The KA-410 takes the default instance 0000 and brings a registry tree with the nested subkey
// Ndi\\Params; the RM-470 names instance 0007 and sets the driver version and date that the XP
// test reads back from the file.
constexpr char kAdapters[] = R"("adapters": [
    {"model": "KA-410", "mac": "00:0B:6B:12:34:56", "service_name": "KA410SVC",
     "registry": {"SSID": "Home", "Ndi": {"Params": {"Channel": 6}}}},
    {"model": "RM-470", "instance": "0007", "driver_file": "rm470.sys", "driver_version": "5.1.2.3",
     "driver_date": "2003-02-01"}])";

TEST_F(SimTest, XpAdaptersLiveInTheClassKeyWithTheirIdentity) {
    SimMachine& m = Build(std::string("{\"os\": \"xp\", ") + kAdapters + "}");
    EXPECT_EQ(GetOSFamily(), kOSWinXP);
    // Subkeys are named after the instances: 0000 by default and 0007 as given.
    EXPECT_EQ(Subkeys(HKEY_LOCAL_MACHINE, kClass2000), (std::vector<std::string>{"0000", "0007"}));
    const std::string key = std::string(kClass2000) + "\\0000";
    EXPECT_EQ(m.RegistryKey(0), key);
    EXPECT_EQ(Text(key, "WlanIOC"), "KA-410");
    EXPECT_EQ(Text(key, "NetCfgInstanceId"), "{4E505300-0000-4000-8000-000B6B123456}");
    EXPECT_EQ(Text(key, "DriverDesc"), "Norvo N-510 PCI Adapter");
    // DeviceVxDs holds the driver file name derived from the model.
    EXPECT_EQ(Text(key, "DeviceVxDs"), "ka410.sys");
    EXPECT_NE(Text(key, "MatchingDeviceId"), "<missing>");
    EXPECT_EQ(Text(key, "SSID"), "Home");
    EXPECT_EQ(ReadRegistryNumber(key + "\\Ndi\\Params", "Channel"), 6u);
    // The device name is built from the NetCfgInstanceId.
    EXPECT_EQ(m.DeviceName(0), "\\Device\\{4E505300-0000-4000-8000-000B6B123456}");
    const std::string tcpip =
        "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\{4E505300-0000-4000-"
        "8000-000B6B123456}";
    EXPECT_EQ(ReadRegistryNumber(tcpip, "EnableDHCP"), 1u);
    EXPECT_NE(Text(tcpip, "DhcpIPAddress"), "<missing>");
    EXPECT_EQ(ReadRegistryNumber("SOFTWARE\\Microsoft\\WZCSVC\\Parameters\\Interfaces\\{4E505300-"
                                 "0000-4000-8000-000B6B123456}",
                                 "ControlFlags"),
              0x8000u);

    // The driver image carries the version and the date of the description.
    const std::filesystem::path driver =
        MapWindowsPath("C:\\WINDOWS\\System32\\Drivers\\rm470.sys");
    VS_FIXEDFILEINFO info{};
    ASSERT_TRUE(GetFileFixedInfo(driver, info));
    EXPECT_EQ(info.dwFileVersionMS, 0x00050001u);
    EXPECT_EQ(info.dwFileVersionLS, 0x00020003u);
    struct stat st {};
    ASSERT_EQ(stat(driver.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1044100800);  // 2003-02-01 12:00 UTC
}

TEST_F(SimTest, Win98AdaptersAreReachableFromTheirTcpipBinding) {
    SimMachine& m = Build(std::string("{\"os\": \"98\", ") + kAdapters + "}");
    const std::string key = "System\\CurrentControlSet\\Services\\Class\\Net\\0007";
    // On 98 the adapter key is the Net class subkey named by the instance, and the device name is
    // the bare instance.
    EXPECT_EQ(m.RegistryKey(1), key);
    EXPECT_EQ(m.DeviceName(1), "0007");
    EXPECT_EQ(Text(key, "WlanIOC"), "RM-470");
    EXPECT_EQ(Text(key, "NetCfgInstanceId"), "<missing>");
    EXPECT_EQ(Text(key, "DeviceVxDs"), "rm470.sys");
    // Follow the enumerator chain from the matching id to the TCP/IP instance.
    const std::string matching = Text(key, "MatchingDeviceId");
    // The enumerator is the part of the matching id before the first backslash, and it names the
    // Enum subkey to search.
    const std::string enumerator = matching.substr(0, matching.find('\\'));
    const auto devices = Subkeys(HKEY_LOCAL_MACHINE, "Enum\\" + enumerator);
    std::string device;
    for (const auto& d : devices) {
        const std::string full = enumerator + "\\" + d;
        // A device matches when enumerator\\device starts with the matching id, ignoring case.
        if (StartsWithFolded(full, matching))
            device = d;
    }
    ASSERT_FALSE(device.empty());
    const std::string deviceKey = "Enum\\" + enumerator + "\\" + device;
    std::string tcpipKey;
    for (const auto& instance : Subkeys(HKEY_LOCAL_MACHINE, deviceKey)) {
        // The instance whose Driver points at Net\\0007 belongs to this adapter; its Bindings must
        // list MSTCP\\0007, whose own Driver names the TCP/IP class key. If nothing matches,
        // tcpipKey stays empty and the comparison below fails.
        if (Text(deviceKey + "\\" + instance, "Driver") == "Net\\0007") {
            EXPECT_NE(ReadRegistryText(deviceKey + "\\" + instance + "\\Bindings", "MSTCP\\0007"),
                      std::nullopt);
            tcpipKey = "System\\CurrentControlSet\\Services\\Class\\" +
                       Text("Enum\\Network\\MSTCP\\0007", "Driver");
        }
    }
    EXPECT_EQ(tcpipKey, AdapterTcpipKey(m.description().adapters[1], 1, kOSWin98));
    EXPECT_EQ(Text(tcpipKey, "IPAddress"), "0.0.0.0");
    EXPECT_TRUE(
        std::filesystem::exists(MapWindowsPath("C:\\WINDOWS\\SYSTEM32\\Drivers\\rm470.sys")));
}

TEST_F(SimTest, Nt4AdaptersAreNetworkCardsWithServiceParameters) {
    SimMachine& m = Build(std::string("{\"os\": \"nt4\", ") + kAdapters + "}");
    const std::string cards = "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
    // NetworkCards subkeys are the instance number plus one: 0000 becomes 1 and 0007 becomes 8.
    EXPECT_EQ(Subkeys(HKEY_LOCAL_MACHINE, cards), (std::vector<std::string>{"1", "8"}));
    EXPECT_EQ(Text(cards + "\\1", "ServiceName"), "KA410SVC");
    const std::string parameters = "SYSTEM\\CurrentControlSet\\Services\\KA410SVC\\Parameters";
    EXPECT_EQ(m.RegistryKey(0), parameters);
    EXPECT_EQ(m.DeviceName(0), "\\Device\\KA410SVC");
    EXPECT_EQ(Text(parameters, "WlanIOC"), "KA-410");
    // On NT4 the adapter description goes under VendorDesc, and DriverDesc is not written.
    EXPECT_EQ(Text(parameters, "VendorDesc"), "Norvo N-510 PCI Adapter");
    EXPECT_EQ(Text(parameters, "DriverDesc"), "<missing>");
    EXPECT_EQ(Text(parameters, "SSID"), "Home");
    HKEY service = HKEY_NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\KA410SVC",
                            KEY_READ, &service),
              ERROR_SUCCESS);
    char path[128] = {};
    DWORD size = sizeof path, type = 0;
    ASSERT_EQ(RegQueryValueExA(service, "ImagePath", &type, reinterpret_cast<BYTE*>(path), &size),
              ERROR_SUCCESS);
    RegCloseKey(service);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    // ImagePath is a REG_EXPAND_SZ relative path, while the file itself lands under C:\\WINNT.
    EXPECT_STREQ(path, "System32\\drivers\\ka410.sys");
    EXPECT_TRUE(std::filesystem::exists(MapWindowsPath("C:\\WINNT\\System32\\Drivers\\ka410.sys")));
}

TEST_F(SimTest, RebuildingKeepsWhatTheProgramWrote) {
    const std::string json = std::string("{\"os\": \"2000\", ") + kAdapters +
                             R"(, "registry": {"HKCU": {"Software\\Example": {"Name": "text"}}}})";
    Build(json);
    const std::string key = std::string(kClass2000) + "\\0000";
    const std::string tcpip = AdapterTcpipKey(machine_->description().adapters[0], 0, kOSWin2000);
    HKEY handle = HKEY_NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), KEY_ALL_ACCESS, &handle),
              ERROR_SUCCESS);
    const char tx[] = "42";
    // sizeof tx counts the terminating zero, so 3 bytes are written.
    RegSetValueExA(handle, "TxPower", REG_SZ, reinterpret_cast<const BYTE*>(tx), sizeof tx);
    // SSID also comes from the description, which a rebuild must write again over this 42.
    RegSetValueExA(handle, "SSID", REG_SZ, reinterpret_cast<const BYTE*>(tx), sizeof tx);
    RegCloseKey(handle);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, tcpip.c_str(), KEY_ALL_ACCESS, &handle),
              ERROR_SUCCESS);
    // Deleting a seeded value shows whether a rebuild recreates it in a key that already exists.
    RegDeleteValueA(handle, "DhcpIPAddress");
    RegCloseKey(handle);

    // The first machine is dropped before the second Build, which then runs over the registry the
    // first one left.
    machine_.reset();
    Build(json);
    EXPECT_EQ(Text(key, "TxPower"), "42");  // the program's own value persists
    EXPECT_EQ(Text(key, "SSID"), "Home");   // the description's value is written again
    EXPECT_EQ(Text(tcpip, "DhcpIPAddress"), "<missing>");  // seeds only go into new keys
    // The HKCU value from the description is also present after the rebuild.
    HKEY user = HKEY_NULL;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Example", KEY_READ, &user),
              ERROR_SUCCESS);
    char name[16] = {};
    DWORD size = sizeof name;
    EXPECT_EQ(RegQueryValueExA(user, "Name", nullptr, reinterpret_cast<BYTE*>(name), &size),
              ERROR_SUCCESS);
    RegCloseKey(user);
    EXPECT_STREQ(name, "text");
}

}  // namespace
