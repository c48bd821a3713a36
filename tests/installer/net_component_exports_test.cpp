// The network component exports: NT 4 through the setup library, 2000/XP through the network
// configuration interfaces, and the unbinding of the standard components from an adapter.
#include <string>
#include <vector>

#include "platform/net_cfg_store.h"
#include "tests/installer/installer_fixture.h"

namespace installer_test {
namespace {

// The first adapter is the one PT560 drives in TwoAdapters; the second must keep its bindings
// through every unbind.
constexpr const char* kAdapterGuid = "{6A1E0D7C-3B52-4C8E-9F21-5D0C7A6B4E10}";
constexpr const char* kOtherAdapterGuid = "{0F3C2B1A-9E8D-4C7B-A6F5-E4D3C2B1A091}";
// Compared as hex text, because the result is a negative Long.
constexpr const char* kHResultNoWriteLock = "0x8004A024";

// Each helper looks up an export by name in the library the fixture loaded and calls it with a
// zero handle or flag first. The unbind export is looked up under its decorated name exactly as
// written.
class NetComponentExportsTest : public InstallerTest {
  protected:
    Long InstallNT(const char* inf, const char* option) {
        return Library().Get<Long (*)(HWND, const char*, const char*)>("InstallNetworkComponentNT")(
            0, inf, option);
    }
    Long RemoveNT(const char* option) {
        return Library().Get<Long (*)(HWND, const char*)>("RemoveNetworkComponentNT")(0, option);
    }
    Long Install2K(const char* className, const char* id) {
        return Library().Get<Long (*)(HWND, const char*, const char*)>("InstallNetworkComponent2K")(
            0, className, id);
    }
    Long Remove2K(const char* id) {
        return Library().Get<Long (*)(DWORD, const char*)>("RemoveNetworkComponent2K")(0, id);
    }
    Long Unbind(const char* service) {
        return Library().Get<Long (*)(DWORD, const char*)>("_NcInstUnbind@8")(0, service);
    }

    // Loads the configuration afresh from the hives on every call, so it sees whatever the library
    // last saved. A failed load is a non-fatal failure, and the store is still returned.
    static NetCfgStore Store() {
        NetCfgStore store;
        EXPECT_TRUE(store.Load());
        return store;
    }

    // Two network adapters of the machine; the service PT560 is the first one's driver.
    static void TwoAdapters() {
        // Builds the chain unbind follows: the service's EnabledBindings names a device instance,
        // whose Driver value names a class subkey, whose NetCfgInstanceId is the adapter. The
        // substr takes the last component of the class key path, so Driver reads "<that
        // component>\0000".
        const std::string net = kNetClassKeyPath;
        SetText(net + "\\0000", "NetCfgInstanceId", kAdapterGuid);
        SetText(net + "\\0000", "MatchingDeviceId", "pci\\ven_17fe&dev_2220");
        SetText(net + "\\0001", "NetCfgInstanceId", kOtherAdapterGuid);
        SetText("System\\CurrentControlSet\\Enum\\PCI\\VEN_17FE&DEV_2220\\3&13c0b0c5&0&58",
                "Driver", net.substr(net.rfind('\\') + 1) + "\\0000");
        SetText("System\\CurrentControlSet\\Services\\PT560\\Parameters", "EnabledBindings",
                "PCI\\VEN_17FE&DEV_2220\\3&13c0b0c5&0&58");
        // The configuration as the machine has it: standard components bound to both.
        NetCfgStore store;
        // The Save is what writes the default bindings into the hives, so both the library and
        // later Store() calls start from them.
        ASSERT_TRUE(store.Load());
        ASSERT_TRUE(store.Save());
    }
};

// The OS is read at call time, so changing it after SetUp still counts. Both NT exports give 1154,
// and the empty load log shows they return before loading anything.
TEST_F(NetComponentExportsTest, NtFunctionsOnWindows98ReturnWithoutLoadingAnything) {
    ::setenv("NETPANEL_OS", "98", 1);
    EXPECT_EQ(InstallNT("oemnadpt.inf", "PT560"), 1154);
    EXPECT_EQ(RemoveNT("PT560"), 1154);
    EXPECT_EQ(Loads(), "");
}

// Install loads the setup library once and counts one binding review. Remove counts a second, so
// the counter goes from absent to 1 to 2.
TEST_F(NetComponentExportsTest, NtInstallAddsTheComponentAndReviewsBindings) {
    ::setenv("NETPANEL_OS", "nt4", 1);
    EXPECT_EQ(InstallNT("oemnadpt.inf", "PT560"), 0);
    EXPECT_NE(Store().Find("PT560"), nullptr);
    EXPECT_EQ(Dword(kNetCfgKeyPath, "BindingReviews"), 1u);
    EXPECT_EQ(Loads(), "NETCFG.DLL\n");
    EXPECT_EQ(RemoveNT("PT560"), 0);
    EXPECT_EQ(Store().Find("PT560"), nullptr);
    EXPECT_EQ(Dword(kNetCfgKeyPath, "BindingReviews"), 2u);
}

TEST_F(NetComponentExportsTest, NtSetupFailuresAreReportedAndSkipTheBindingReview) {
    ::setenv("NETPANEL_OS", "nt4", 1);
    // The setup script finds nothing to remove: its return code is the result.
    EXPECT_EQ(RemoveNT("NotThere"), 2);
    // An INF file named on the machine's drive that is not there.
    EXPECT_EQ(InstallNT("C:\\WINNT\\INF\\missing.inf", "PT560"), 2);
    // A null INF and a 300-character option are both refused with 87. Since the review counter
    // stays absent after all four calls, no failing call ran a review.
    EXPECT_EQ(InstallNT(nullptr, "PT560"), 87);
    EXPECT_EQ(InstallNT("x.inf", std::string(300, 'a').c_str()), 87);
    EXPECT_FALSE(Dword(kNetCfgKeyPath, "BindingReviews").has_value());
}

// Nothing is beside the lone copy. On NT 4 the install gives 1157, and on XP both 2K exports give
// -1.
TEST_F(NetComponentExportsTest, MissingSetupOrComLibraryGivesTheirCodes) {
    LoadedLibrary lone(LoneLibraryCopy());
    ASSERT_TRUE(lone.Loaded());
    ::setenv("NETPANEL_OS", "nt4", 1);
    EXPECT_EQ(lone.Get<Long (*)(HWND, const char*, const char*)>("InstallNetworkComponentNT")(
                  0, "x.inf", "PT560"),
              1157);
    ::setenv("NETPANEL_OS", "xp", 1);
    EXPECT_EQ(lone.Get<Long (*)(HWND, const char*, const char*)>("InstallNetworkComponent2K")(
                  0, "NetTrans", "ms_proto"),
              -1);
    EXPECT_EQ(lone.Get<Long (*)(DWORD, const char*)>("RemoveNetworkComponent2K")(0, "ms_tcpip"),
              -1);
}

// Beside a lone copy: system libraries that load but lack the procedures, or do not load at all.
TEST_F(NetComponentExportsTest, SetupOrComLibraryWithoutTheProceduresOrUnloadable) {
    // Each name gets a real library lacking the expected procedures. The NT exports then give
    // 1154, the same code as a wrong OS; the 2K install gives -1 and unbind gives 1. Each block
    // unloads its copy at the closing brace, so the second load reads the folder afresh.
    const std::filesystem::path lone = LoneLibraryCopy();
    const std::filesystem::path folder = lone.parent_path();
    // A real shared library of another kind under each name.
    std::filesystem::copy_file(BuildFolder() / "libNCINST16.so", folder / "NETCFG.DLL");
    std::filesystem::copy_file(BuildFolder() / "NETCFG.DLL", folder / "OLE32.DLL");
    {
        LoadedLibrary copy(lone);
        ASSERT_TRUE(copy.Loaded());
        ::setenv("NETPANEL_OS", "nt4", 1);
        using Install = Long (*)(HWND, const char*, const char*);
        EXPECT_EQ(copy.Get<Install>("InstallNetworkComponentNT")(0, "x.inf", "PT560"), 1154);
        EXPECT_EQ(copy.Get<Long (*)(HWND, const char*)>("RemoveNetworkComponentNT")(0, "PT560"),
                  1154);
        ::setenv("NETPANEL_OS", "xp", 1);
        EXPECT_EQ(copy.Get<Install>("InstallNetworkComponent2K")(0, "NetTrans", "ms_proto"), -1);
        EXPECT_EQ(copy.Get<Long (*)(DWORD, const char*)>("_NcInstUnbind@8")(0, "PT560"), 1);
    }
    // Files that are no libraries at all.
    std::filesystem::remove(folder / "NETCFG.DLL");
    // A file that cannot load gives 1157, the same as no library at all.
    std::ofstream(folder / "netcfg.dll") << "MZ not an image";
    {
        LoadedLibrary copy(lone);
        ASSERT_TRUE(copy.Loaded());
        ::setenv("NETPANEL_OS", "nt4", 1);
        EXPECT_EQ(copy.Get<Long (*)(HWND, const char*)>("RemoveNetworkComponentNT")(0, "PT560"),
                  1157);
    }
    // None of the calls in either block left PT560 installed.
    EXPECT_EQ(Store().Find("PT560"), nullptr);
}

struct ClassCase {
    const char* name;
    std::string_view classGuid;
};

// Class names in mixed case map to their setup class. The GUIDs are compared ignoring case.
TEST_F(NetComponentExportsTest, ClassNamesSelectTheirSetupClassInAnyCase) {
    const ClassCase cases[] = {
        {"nettrans", kNetTransClassGuid},
        {"NETCLIENT", kNetClientClassGuid},
        {"NetService", kNetServiceClassGuid},
        {"net", kNetClassGuid},
    };
    for (const ClassCase& c : cases) {
        const std::string id = std::string("x_") + c.name;
        EXPECT_EQ(Install2K(c.name, id.c_str()), 0) << c.name;
        const NetCfgStore store = Store();
        const NetComponent* component = store.Find(id);
        ASSERT_NE(component, nullptr) << c.name;
        EXPECT_TRUE(EqualsIgnoringCase(component->classGuid, c.classGuid)) << c.name;
    }
    // The COM runtime is loaded for each call and freed afterwards.
    EXPECT_EQ(Loads(), "OLE32.DLL\nOLE32.DLL\nOLE32.DLL\nOLE32.DLL\n");
}

// Records whether the configuration key existed before the call, so it can be checked that the
// call did not create it.
TEST_F(NetComponentExportsTest, UnknownClassWarnsAndInstallsNothing) {
    const std::string before = [] {
        RegistryKey key;
        return key.Open(HKEY_LOCAL_MACHINE, kNetCfgKeyPath) == ERROR_SUCCESS ? "store" : "none";
    }();
    ::testing::internal::CaptureStderr();
    const Long result = Install2K("NetProtocol", "ms_proto");
    const std::string shown = ::testing::internal::GetCapturedStderr();
    // The expected code has its high bit set, so it is cast to compare as the signed Long the
    // export returns.
    EXPECT_EQ(result, static_cast<Long>(0x80070057u));
    EXPECT_EQ(shown,
              "NCINST.DLL: Unknown net class specified = <NetProtocol>\nInstallation aborted.\n");
    // The class is checked before COM is loaded or the store touched: no key appears and nothing
    // is logged as loaded.
    EXPECT_EQ(before, "none");
    EXPECT_FALSE(KeyExists(kNetCfgKeyPath));
    EXPECT_EQ(Loads(), "");
}

// Removal finds the component with its id in another case.
TEST_F(NetComponentExportsTest, RemoveTakesAnInstalledComponentAway) {
    ASSERT_EQ(Install2K("NetService", "ms_extra"), 0);
    EXPECT_EQ(Remove2K("MS_EXTRA"), 0);
    EXPECT_EQ(Store().Find("ms_extra"), nullptr);
    // A component that is not installed is reported, not removed "successfully".
    EXPECT_EQ(Remove2K("ms_extra"), static_cast<Long>(0x80070002u));
}

// The token returned by acquiring the lock is what releases it. The lock is released before the
// retry, so the retry succeeds.
TEST_F(NetComponentExportsTest, AHeldWriteLockTimesOutAndNothingIsInstalled) {
    std::uint32_t token = 0;
    std::string holder;
    ASSERT_TRUE(NetCfgStore::AcquireWriteLock(0, "other setup", &token, &holder));
    const Long result = Install2K("NetTrans", "ms_proto");
    NetCfgStore::ReleaseWriteLock(token);
    char hex[16];
    // "0x" plus eight digits plus the terminator fits in the 16-byte buffer.
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(result));
    EXPECT_STREQ(hex, kHResultNoWriteLock);
    EXPECT_EQ(Store().Find("ms_proto"), nullptr);
    // Released, the next call gets the lock.
    EXPECT_EQ(Install2K("NetTrans", "ms_proto"), 0);
}

// Without EnabledBindings, and likewise for an unknown service, unbind gives 1 before loading
// anything, and every standard binding of the first adapter stays.
TEST_F(NetComponentExportsTest, UnbindWithoutEnabledBindingsReturnsOneAndChangesNothing) {
    TwoAdapters();
    DeleteKeyTree(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\PT560\\Parameters");
    EXPECT_EQ(Unbind("PT560"), 1);
    EXPECT_EQ(Unbind("NoSuchService"), 1);
    for (const char* id : {"ms_tcpip", "ms_msclient", "ms_server"})
        EXPECT_TRUE(Store().IsBound(id, kAdapterGuid)) << id;
    EXPECT_EQ(Loads(), "");
}

// Only ms_tcpip, ms_msclient and ms_server lose their binding, and only to PT560's adapter. The
// other transport installed here stays bound to it.
TEST_F(NetComponentExportsTest, UnbindRemovesTheStandardBindingsOfThatAdapterOnly) {
    TwoAdapters();
    ASSERT_EQ(Install2K("NetTrans", "ms_other"), 0);
    EXPECT_EQ(Unbind("PT560"), 0);
    const NetCfgStore store = Store();
    for (const char* id : {"ms_tcpip", "ms_msclient", "ms_server"}) {
        EXPECT_FALSE(store.IsBound(id, kAdapterGuid)) << id;
        EXPECT_TRUE(store.IsBound(id, kOtherAdapterGuid)) << id;
    }
    EXPECT_TRUE(store.IsBound("ms_other", kAdapterGuid));
    // Again: nothing left to unbind, still a success.
    EXPECT_EQ(Unbind("PT560"), 0);
}

TEST_F(NetComponentExportsTest, UnbindReportsAnAdapterItCannotFind) {
    TwoAdapters();
    const std::string net = kNetClassKeyPath;
    // The driver key has no instance id: the path of the adapter is invalid.
    DeleteKeyTree(HKEY_LOCAL_MACHINE, net + "\\0000");
    SetText(net + "\\0000", "DriverDesc", "no id");
    EXPECT_EQ(Unbind("PT560"), 161);
    // The driver key is not one of a network adapter: no adapter component has that id.
    SetText("System\\CurrentControlSet\\Enum\\PCI\\VEN_17FE&DEV_2220\\3&13c0b0c5&0&58", "Driver",
            "{4D36E96C-E325-11CE-BFC1-08002BE10318}\\0000");
    SetText(
        "System\\CurrentControlSet\\Control\\Class\\{4D36E96C-E325-11CE-BFC1-08002BE10318}\\0000",
        "NetCfgInstanceId", "{11111111-2222-3333-4444-555555555555}");
    // An instance id that no adapter has gives 1, and the other adapter's bindings are untouched.
    EXPECT_EQ(Unbind("PT560"), 1);
    EXPECT_TRUE(Store().IsBound("ms_tcpip", kOtherAdapterGuid));
}

}  // namespace
}  // namespace installer_test
