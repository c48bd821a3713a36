// A platform state scope puts back every setting it covers, whatever happened to it inside.
#include "platform/platform_state_scope.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/device_restart.h"
#include "platform/ip_helper.h"
#include "platform/registry_api.h"
#include "platform/service_control.h"
#include "platform/system_paths.h"
#include "platform/trace.h"
#include "tests/support/fake_ndis_endpoint.h"

namespace {

// Sets outer values for the transport, home, machine version and trace capture, and changes them
// all inside a scope. It then checks that the end of the scope restored each outer value.
TEST(PlatformStateScopeTest, PutsBackWhatWasInForce) {
    FakeNdisEndpoint outer, inner;
    W32N_SetInProcessEndpoint(&outer);
    SetSimulatedHome("/outer");
    SetMachinePlatformVersion(*PlatformVersionFromName("98"));
    ResetOSFamilyCache();
    std::string traced;
    SetTraceCapture([&](std::string_view text) { traced += text; });
    {
        PlatformStateScope scope;
        W32N_UseSocketTransport("/tmp/nowhere.sock");
        SetSimulatedHome("/inner");
        SetMachinePlatformVersion(*PlatformVersionFromName("xp"));
        EXPECT_EQ(GetOSFamily(), kOSWinXP);
        SetTraceCapture({});
        SetCurrentServiceControl(nullptr);
        SetCurrentIpHelper(nullptr);
        SetCurrentDeviceRestart(nullptr);
    }
    // The transport chosen before the scope is in force again: the in-process endpoint, with the
    // socket path set inside dropped.
    const W32N_TransportChoice transport = W32N_GetTransportChoice();
    EXPECT_TRUE(transport.chosen);
    EXPECT_EQ(transport.inProcess, &outer);
    EXPECT_TRUE(transport.socketPath.empty());
    EXPECT_EQ(GetSimulatedHomeOverride(), "/outer");
    EXPECT_EQ(GetOSFamily(), kOSWin98);  // the cached family is forgotten too
    Trace("x");
    EXPECT_EQ(traced, "x");

    // The scope restores the test's own settings, so the test clears them itself to leave none for
    // later tests.
    SetTraceCapture({});
    SetSimulatedHome({});
    RestoreMachinePlatformVersion(std::nullopt);
    ResetOSFamilyCache();
    W32N_ResetTransport();
}

// A scope with fresh in-memory hives gives HKEY_CURRENT_USER a store that ends with the scope.
// Opening the key afterwards fails with ERROR_INVALID_HANDLE instead of finding it.
TEST(PlatformStateScopeTest, FreshMemoryHivesAreClosedAtTheEnd) {
    {
        PlatformStateScope scope(PlatformStateScope::Hives::kFreshMemory);
        HKEY key = HKEY_NULL;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Scope", KEY_ALL_ACCESS, &key, nullptr),
            ERROR_SUCCESS);
        RegCloseKey(key);
    }
    HKEY key = HKEY_NULL;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Scope", KEY_READ, &key),
              ERROR_INVALID_HANDLE);
}

}  // namespace
