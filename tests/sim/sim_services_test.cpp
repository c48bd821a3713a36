/*
 * Drives the simulated service control manager and IP helper of a machine built from JSON, with
 * the fixture's virtual clock supplying elapsed time. The first test takes one service through a
 * timed stop, a restart and a deletion. The second lets timeline entries change service states.
 * The third lists adapters through the IP helper before and after they leave. Each test reaches
 * these objects only through the current-service-control and current-IP-helper lookups, which
 * follow the fixture's machine_ and give null once it is reset.
 */
#include "sim_test_util.h"

namespace {

TEST_F(SimTest, ServiceStopTakesItsTimeWithWaitHints) {
    Build(
        R"({"services": {"WZCSVC": {"stop_ms": 3000}, "PCANDIS5": {"state": "stopped", "start_fails": true}}})");
    ServiceControl* scm = CurrentServiceControl();
    ASSERT_EQ(scm, &machine_->serviceControl());
    SERVICE_STATUS status;
    // The lowercase name finds the service configured as "WZCSVC", so service names are matched
    // without regard to case.
    ASSERT_EQ(scm->QueryServiceStatus("wzcsvc", &status), NO_ERROR);
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    EXPECT_EQ(status.dwControlsAccepted & SERVICE_ACCEPT_STOP, SERVICE_ACCEPT_STOP);

    ASSERT_EQ(scm->StopService("WZCSVC", &status), NO_ERROR);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOP_PENDING);
    // The wait hint starts at the configured stop_ms of 3000.
    EXPECT_EQ(status.dwWaitHint, 3000u);
    EXPECT_EQ(scm->StopService("WZCSVC", &status), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    EXPECT_EQ(scm->StartService("WZCSVC"), ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    clock_.clock().Advance(2000);
    ASSERT_EQ(scm->QueryServiceStatus("WZCSVC", &status), NO_ERROR);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOP_PENDING);
    // After 2000 of the 3000 ms, the hint is the 1000 ms still left, and the service is still
    // pending.
    EXPECT_EQ(status.dwWaitHint, 1000u);
    const DWORD checkPoint = status.dwCheckPoint;
    ASSERT_EQ(scm->QueryServiceStatus("WZCSVC", &status), NO_ERROR);
    // Each status query while the service is pending raises the checkpoint, even though no time
    // passes between these two queries.
    EXPECT_GT(status.dwCheckPoint, checkPoint);
    clock_.clock().Advance(1000);
    ASSERT_EQ(scm->QueryServiceStatus("WZCSVC", &status), NO_ERROR);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(scm->StopService("WZCSVC", &status), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_EQ(scm->StartService("WZCSVC"), NO_ERROR);
    EXPECT_EQ(scm->StartService("WZCSVC"), ERROR_SERVICE_ALREADY_RUNNING);

    // With start_fails set, the start reports a timeout and the service stays stopped.
    EXPECT_EQ(scm->StartService("PCANDIS5"), ERROR_SERVICE_REQUEST_TIMEOUT);
    ASSERT_EQ(scm->QueryServiceStatus("PCANDIS5", &status), NO_ERROR);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(scm->DeleteService("PCANDIS5"), NO_ERROR);
    EXPECT_EQ(scm->QueryServiceStatus("PCANDIS5", &status), ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(scm->DeleteService("PCANDIS5"), ERROR_SERVICE_DOES_NOT_EXIST);
    ASSERT_EQ(scm->QueryServiceStatus("MDC8021X", &status), NO_ERROR);  // installed by default
    EXPECT_EQ(status.dwServiceType, SERVICE_KERNEL_DRIVER);

    // The current service control follows the fixture's machine, so dropping the machine leaves
    // none.
    machine_.reset();
    EXPECT_EQ(CurrentServiceControl(), nullptr);
}

TEST_F(SimTest, TimelineChangesServiceStates) {
    Build(
        R"({"os": "2000", "timeline": [{"at_ms": 500, "service": {"name": "WZCSVC", "state": "running"}},
                                         {"at_ms": 900, "service": {"name": "MDC8021X", "state": "stopped"}}]})");
    SERVICE_STATUS status;
    EXPECT_EQ(CurrentServiceControl()->QueryServiceStatus("WZCSVC", &status),
              ERROR_SERVICE_DOES_NOT_EXIST);
    // Before the advance, WZCSVC is absent on this os. Advancing 900 ms reaches both the 500 ms
    // entry and the 900 ms entry.
    clock_.clock().Advance(900);
    ASSERT_EQ(CurrentServiceControl()->QueryServiceStatus("WZCSVC", &status), NO_ERROR);
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    ASSERT_EQ(CurrentServiceControl()->QueryServiceStatus("MDC8021X", &status), NO_ERROR);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
}

TEST_F(SimTest, IpHelperListsPresentAdaptersByServiceName) {
    Build(
        R"({"os": "98", "adapters": [{"model": "generic"}, {"model": "generic", "instance": "0003"}],
              "timeline": [{"at_ms": 100, "unplug": 0}]})");
    IpHelper* ip = CurrentIpHelper();
    ASSERT_NE(ip, nullptr);
    std::vector<IpAdapterInfo> adapters;
    std::vector<IpInterfaceInfo> interfaces;
    ASSERT_TRUE(ip->GetAdaptersInfo(&adapters));
    ASSERT_TRUE(ip->GetInterfaceInfo(&interfaces));
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[1].adapterName, "0003");
    ASSERT_EQ(interfaces.size(), 2u);
    EXPECT_EQ(interfaces[1].index, adapters[1].index);
    // Adapter 1 loses its IP registration and the timeline unplugs adapter 0 at 100 ms, so after
    // the advance no adapter is listed.
    machine_->SetIpRegistered(1, false);
    clock_.clock().Advance(100);
    ASSERT_TRUE(ip->GetAdaptersInfo(&adapters));
    EXPECT_TRUE(adapters.empty());
}

}  // namespace
