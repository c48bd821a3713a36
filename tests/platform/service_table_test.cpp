// The persisted service table: states and their pending phases on the clock, deletion of a
// running service, names without regard to case.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/platform_state_scope.h"
#include "platform/registry_key.h"
#include "platform/service_table.h"

namespace {

// Each test gets fresh in-memory hives and a virtual clock starting at 50000 ms. The scope is
// declared first, so it is built before the table and outlives it.
class ServiceTableTest : public ::testing::Test {
  protected:
    PlatformStateScope platform_{PlatformStateScope::Hives::kFreshMemory};
    ScopedVirtualClock clock_{50000};
    ServiceTable table_;

    // Every created service gets an image path under System32\DRIVERS and its name as its display
    // name, then its timing. A failing ASSERT here ends only this helper, not the calling test.
    void Create(const std::string& name, ServiceTiming timing = {}) {
        ServiceConfig config;
        config.imagePath = "System32\\DRIVERS\\" + name + ".sys";
        config.displayName = name;
        ASSERT_EQ(table_.CreateService(name, config), NO_ERROR);
        ASSERT_EQ(table_.SetServiceTiming(name, timing), NO_ERROR);
    }
    SERVICE_STATUS Status(const std::string& name) {
        SERVICE_STATUS status;
        EXPECT_EQ(table_.QueryServiceStatus(name, &status), NO_ERROR);
        return status;
    }
};

TEST_F(ServiceTableTest, StartAndStopPassThroughTheirPendingStatesOnTheClock) {
    // The first two timing fields act as the start and stop pending durations in ms, as the wait
    // hints 2000 and 3000 below show.
    Create("Drv", ServiceTiming{2000, 3000, false});
    ASSERT_EQ(table_.StartService("drv"), NO_ERROR);
    EXPECT_EQ(Status("Drv").dwCurrentState, SERVICE_START_PENDING);
    EXPECT_EQ(Status("Drv").dwWaitHint, 2000u);
    EXPECT_EQ(table_.StartService("Drv"), ERROR_SERVICE_ALREADY_RUNNING);
    // While the service is starting, a stop is refused rather than queued.
    EXPECT_EQ(table_.StopService("Drv", nullptr), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    clock_.clock().Advance(1999);
    EXPECT_EQ(Status("Drv").dwCurrentState, SERVICE_START_PENDING);
    // The wait hint counts down the remaining time: 2000 - 1999 leaves 1 ms.
    EXPECT_EQ(Status("Drv").dwWaitHint, 1u);
    clock_.clock().Advance(1);
    EXPECT_EQ(Status("Drv").dwCurrentState, SERVICE_RUNNING);

    SERVICE_STATUS status;
    ASSERT_EQ(table_.StopService("Drv", &status), NO_ERROR);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOP_PENDING);
    EXPECT_EQ(status.dwWaitHint, 3000u);
    clock_.clock().Advance(3000);
    EXPECT_EQ(Status("Drv").dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(table_.StopService("Drv", nullptr), ERROR_SERVICE_NOT_ACTIVE);
}

TEST_F(ServiceTableTest, NamesCompareWithoutCaseAndBadNamesAreRefused) {
    Create("PcaNdis5");
    ServiceConfig config;
    EXPECT_EQ(table_.CreateService("PCANDIS5", config), ERROR_SERVICE_EXISTS);
    EXPECT_EQ(table_.OpenService("pcandis5"), NO_ERROR);
    for (const char* bad : {"", "a/b", "a\\b"})
        EXPECT_EQ(table_.CreateService(bad, config), ERROR_INVALID_NAME) << bad;
    // A 257-character name is over the accepted length.
    EXPECT_EQ(table_.CreateService(std::string(257, 'x'), config), ERROR_INVALID_NAME);
    EXPECT_EQ(table_.OpenService("Other"), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(ServiceTableTest, DeletingARunningServiceMarksItUntilItStops) {
    // A zero start time makes the service run at once, so the delete must wait for the 4000 ms
    // stop.
    Create("Drv", ServiceTiming{0, 4000, false});
    ASSERT_EQ(table_.StartService("Drv"), NO_ERROR);
    ASSERT_EQ(table_.DeleteService("Drv"), NO_ERROR);
    EXPECT_TRUE(table_.IsMarkedForDelete("Drv"));
    EXPECT_EQ(table_.DeleteService("Drv"), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_EQ(table_.StartService("Drv"), ERROR_SERVICE_MARKED_FOR_DELETE);
    ServiceConfig config;
    EXPECT_EQ(table_.CreateService("Drv", config), ERROR_SERVICE_MARKED_FOR_DELETE);
    ASSERT_EQ(table_.StopService("Drv", nullptr), NO_ERROR);
    // A service marked for delete can still be opened while its stop is pending; it disappears
    // only once the stop completes at 4000 ms.
    EXPECT_EQ(table_.OpenService("Drv"), NO_ERROR);  // still stopping
    clock_.clock().Advance(4000);
    SERVICE_STATUS status;
    EXPECT_EQ(table_.QueryServiceStatus("Drv", &status), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(table_.OpenService("Drv"), ERROR_SERVICE_DOES_NOT_EXIST);
    // The machine's timing for the name stays for a service created again.
    Create("Drv", ServiceTiming{0, 4000, false});
    ASSERT_EQ(table_.StartService("Drv"), NO_ERROR);
    ASSERT_EQ(table_.StopService("Drv", &status), NO_ERROR);
    EXPECT_EQ(status.dwWaitHint, 4000u);
}

// The stop is pending for 8000 ms from 50000. A PendingSince of 999999999 lies after the clock's
// present time, and the table treats such a pending stop as finished instead of waiting.
TEST_F(ServiceTableTest, APendingStopFromAnotherTimeBaseCountsAsDone) {
    Create("Drv", ServiceTiming{0, 8000, false});
    ASSERT_EQ(table_.StartService("Drv"), NO_ERROR);
    ASSERT_EQ(table_.StopService("Drv", nullptr), NO_ERROR);
    // Another process recorded the stop at a later time than this clock shows.
    RegistryKey state;
    ASSERT_EQ(
        state.Open(HKEY_LOCAL_MACHINE, std::string(kServiceStateKeyPath) + "\\Drv", KEY_ALL_ACCESS),
        ERROR_SUCCESS);
    ASSERT_EQ(state.SetString("PendingSince", "999999999"), ERROR_SUCCESS);
    EXPECT_EQ(Status("Drv").dwCurrentState, SERVICE_STOPPED);
}

// Round-trips every configured field through the registry-backed table. The error control, which
// is not set here, reads back as SERVICE_ERROR_NORMAL, and a new service starts out stopped.
TEST_F(ServiceTableTest, TheServiceKeyHoldsWhatWindowsKeeps) {
    ServiceConfig config;
    config.type = SERVICE_WIN32_OWN_PROCESS;
    config.start = SERVICE_AUTO_START;
    config.imagePath = "%SystemRoot%\\x.exe";
    config.displayName = "X service";
    config.objectName = "LocalSystem";
    ASSERT_EQ(table_.CreateService("X", config), NO_ERROR);
    ServiceConfig read;
    ASSERT_EQ(table_.QueryServiceConfig("x", &read), NO_ERROR);
    EXPECT_EQ(read.type, config.type);
    EXPECT_EQ(read.start, config.start);
    EXPECT_EQ(read.errorControl, SERVICE_ERROR_NORMAL);
    EXPECT_EQ(read.imagePath, config.imagePath);
    EXPECT_EQ(read.displayName, config.displayName);
    EXPECT_EQ(read.objectName, config.objectName);
    EXPECT_EQ(Status("X").dwCurrentState, SERVICE_STOPPED);
}

}  // namespace
