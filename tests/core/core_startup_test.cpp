// The core's start-up against the embedded demo machine and against bad options, on the virtual
// clock with hive files in a scratch folder: what it sets up, the messages of its failures, and
// that destroying it gives back the transport and the hives.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "adapter/nic.h"
#include "adapter/nic_factory.h"
#include "adapter/nic_list.h"
#include "core/core_startup.h"
#include "platform/clock.h"
#include "platform/message_loop.h"
#include "platform/ndis_request.h"
#include "platform/registry_api.h"
#include "sim/sim_machine.h"
#include "tests/platform/hive_test_util.h"

namespace {

class CoreStartupTest : public ::testing::Test {
  protected:
    CoreStartupOptions Options() const {
        CoreStartupOptions options;
        options.home = home_.path().string();
        return options;
    }

    static bool HivesOpen() {
        HKEY key = HKEY_NULL;
        const LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", KEY_READ, &key);
        if (rc == ERROR_SUCCESS)
            RegCloseKey(key);
        return rc != ERROR_INVALID_HANDLE;
    }

    ScopedVirtualClock clock_;
    ScratchFolder home_;
};

TEST_F(CoreStartupTest, DemoMachineStartsTheListWithItsAdapter) {
    std::string device;
    {
        MessageLoop loop;
        MessageWindow window([](UINT, WPARAM, LPARAM) { return LRESULT{0}; });
        ASSERT_TRUE(window.Create(&loop));
        CoreStartup core;
        std::string error;
        ASSERT_TRUE(core.Open(Options(), &error)) << error;
        ASSERT_NE(core.Machine(), nullptr);
        device = core.Machine()->DeviceName(0);
        EXPECT_TRUE(HivesOpen());
        EXPECT_FALSE(core.List().IsStarted());
        // The card the program leaves alone is registered before the first enumeration.
        EXPECT_GE(CNICList::FindNIC(kNICUnmanagedMatchingId), 0);
        core.List().SetProfilePolicy(2);
        ASSERT_TRUE(core.StartList(window.GetSafeHwnd(), &error)) << error;
        ASSERT_EQ(core.List().GetCount(), 1);
        CNIC* nic = core.List().GetAt(0);
        EXPECT_EQ(nic->GetModelType(), kNICModelKA410);
        EXPECT_TRUE(nic->IsActive());
        EXPECT_EQ(nic->GetProfilePolicy(), 2);
        EXPECT_EQ(core.List().GetCurrent(), nic);
        // The KA-410 authenticates through a supplicant of its own.
        ASSERT_NE(nic->GetSupplicant(), nullptr);
        EXPECT_TRUE(nic->GetSupplicant()->IsSupported());
    }
    // Gone with it: the hives it opened, the machine's transport, the model factory, the
    // supplicant factory and the registration, as they were before.
    EXPECT_FALSE(HivesOpen());
    EXPECT_FALSE(GetNICModelFactory());
    EXPECT_FALSE(GetSupplicantFactory());
    EXPECT_EQ(CNICList::FindNIC(kNICUnmanagedMatchingId), -1);
    EXPECT_EQ(W32N_OpenAdapterA(device.c_str()), 0);
}

TEST_F(CoreStartupTest, FailuresSayWhy) {
    struct Case {
        const char* machine;
        const char* driver;
        const char* os;
        const char* message;  // how the error begins
    };
    const Case cases[] = {
        {"", "tcp:/tmp/x", "", "expected unix:PATH, got \"tcp:/tmp/x\""},
        {"", "unix:", "", "expected unix:PATH, got \"unix:\""},
        // The file is named once.
        {"/nonexistent/machine.json", "", "", "/nonexistent/machine.json: cannot be read"},
        {"", "", "vista", "unknown operating-system family \"vista\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        {
            CoreStartupOptions options = Options();
            options.machine = c.machine;
            options.driver = c.driver;
            options.os = c.os;
            CoreStartup core;
            std::string error;
            EXPECT_FALSE(core.Open(options, &error));
            EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
            EXPECT_EQ(error.find(c.message, 1), std::string::npos) << error;
            EXPECT_FALSE(core.HasList());
        }
        EXPECT_FALSE(HivesOpen());
    }
    // Without the hives nothing else is tried.
    CoreStartupOptions options = Options();
    options.home = (home_.path() / "machine.hive" / "not-a-folder").string();
    std::ofstream(home_.path() / "machine.hive") << "not a hive";
    CoreStartup core;
    std::string error;
    EXPECT_FALSE(core.Open(options, &error));
    EXPECT_EQ(error.rfind("cannot open the registry hives: ", 0), 0u) << error;
    EXPECT_EQ(core.Machine(), nullptr);
}

TEST_F(CoreStartupTest, StartingWithoutAWindowFails) {
    CoreStartup core;
    std::string error;
    EXPECT_FALSE(core.StartList(0, &error));  // not opened
    ASSERT_TRUE(core.Open(Options(), &error)) << error;
    EXPECT_FALSE(core.StartList(0, &error));
    EXPECT_EQ(error, "cannot start the adapter list");
}

TEST(CoreStartupOptionsTest, FromEnvironment) {
    const char* names[] = {"NETPANEL_HOME", "NETPANEL_MACHINE", "NETPANEL_DRIVER", "NETPANEL_OS"};
    std::optional<std::string> saved[4];
    for (int i = 0; i < 4; ++i) {
        if (const char* value = ::getenv(names[i]))
            saved[i] = value;
    }
    ::setenv("NETPANEL_HOME", "/h", 1);
    ::setenv("NETPANEL_MACHINE", "/m.json", 1);
    ::setenv("NETPANEL_DRIVER", "unix:/s", 1);
    ::unsetenv("NETPANEL_OS");
    const CoreStartupOptions options = CoreStartupOptions::FromEnvironment();
    EXPECT_EQ(options.home, "/h");
    EXPECT_EQ(options.machine, "/m.json");
    EXPECT_EQ(options.driver, "unix:/s");
    EXPECT_EQ(options.os, "");
    EXPECT_TRUE(options.openHives);
    for (int i = 0; i < 4; ++i) {
        if (saved[i])
            ::setenv(names[i], saved[i]->c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
}

}  // namespace
