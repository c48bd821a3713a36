// InstallServiceName, StartServiceName, StopServiceName and RemoveServiceName on the machine's
// persisted service table, with service waits on the virtual clock.
#include "platform/service_table.h"
#include "tests/installer/installer_fixture.h"

namespace installer_test {
namespace {

constexpr const char* kServices = "System\\CurrentControlSet\\Services\\";

class ServiceExportsTest : public InstallerTest {
  protected:
    Long Install(const char* name, const char* path, DWORD start = 3, DWORD type = 1) {
        return Library().Get<Long (*)(const char*, const char*, DWORD, DWORD)>(
            "InstallServiceName")(name, path, start, type);
    }
    Long Call(const char* exportName, const char* service) {
        return Library().Get<Long (*)(const char*)>(exportName)(service);
    }
    // A service of the machine, running, that takes stopMs to stop.
    void RunningService(const std::string& name, DWORD stopMs) {
        ASSERT_EQ(Install(name.c_str(), "System32\\DRIVERS\\x.sys"), 0);
        ServiceTable table;
        ASSERT_EQ(table.SetServiceTiming(name, ServiceTiming{0, stopMs, false}), NO_ERROR);
        ASSERT_EQ(Call("StartServiceName", name.c_str()), 0);
    }
    static DWORD State(const std::string& name) {
        return Dword(std::string(kServiceStateKeyPath) + "\\" + name, "State").value_or(0);
    }
};

TEST_F(ServiceExportsTest, InstallWritesTheServiceKeyAndAgainKeepsIt) {
    EXPECT_EQ(Install("PT560", "System32\\DRIVERS\\pt560.sys", 3, 1), 0);
    const std::string key = std::string(kServices) + "PT560";
    EXPECT_EQ(Dword(key, "Type"), 1u);
    EXPECT_EQ(Dword(key, "Start"), 3u);
    EXPECT_EQ(Dword(key, "ErrorControl"), 1u);
    EXPECT_EQ(Text(key, "ImagePath"), "System32\\DRIVERS\\pt560.sys");
    EXPECT_EQ(Text(key, "DisplayName"), "PT560");
    EXPECT_EQ(Text(key, "ObjectName"), "LocalSystem");
    EXPECT_EQ(State("PT560"), SERVICE_STOPPED);

    // An existing service (any case) counts as installed and is left as it was.
    EXPECT_EQ(Install("pt560", "elsewhere.sys", 2, 1), 0);
    EXPECT_EQ(Text(key, "ImagePath"), "System32\\DRIVERS\\pt560.sys");
    EXPECT_EQ(Dword(key, "Start"), 3u);
}

TEST_F(ServiceExportsTest, BadNamesAndArgumentsAreRefused) {
    EXPECT_EQ(Install("", "x.sys"), 123);
    EXPECT_EQ(Install("a\\b", "x.sys"), 123);
    EXPECT_EQ(Install(nullptr, "x.sys"), 123);
    EXPECT_EQ(Install("PT560", nullptr), 87);
    EXPECT_EQ(Install("PT560", "x.sys", 9, 1), 87);
    EXPECT_FALSE(KeyExists(std::string(kServices) + "PT560"));
}

TEST_F(ServiceExportsTest, StartRunsTheServiceAndARunningOneCountsAsStarted) {
    ASSERT_EQ(Install("PT560", "x.sys"), 0);
    EXPECT_EQ(Call("StartServiceName", "PT560"), 0);
    EXPECT_EQ(State("PT560"), SERVICE_RUNNING);
    EXPECT_EQ(Call("StartServiceName", "PT560"), 0);
    EXPECT_EQ(State("PT560"), SERVICE_RUNNING);
}

TEST_F(ServiceExportsTest, CallsOnAMissingServiceReportThatItDoesNotExist) {
    for (const char* name : {"StartServiceName", "StopServiceName", "RemoveServiceName"})
        EXPECT_EQ(Call(name, "Nowhere"), 1060) << name;
}

TEST_F(ServiceExportsTest, StartOfADisabledOrFailingServiceFails) {
    ASSERT_EQ(Install("Off", "x.sys", 4, 1), 0);
    EXPECT_EQ(Call("StartServiceName", "Off"), 1058);
    ASSERT_EQ(Install("Broken", "x.sys"), 0);
    ServiceTable table;
    ASSERT_EQ(table.SetServiceTiming("Broken", ServiceTiming{0, 0, true}), NO_ERROR);
    EXPECT_EQ(Call("StartServiceName", "Broken"), 1053);
    EXPECT_EQ(State("Broken"), SERVICE_STOPPED);
}

// Five queries 1000 ms apart: a stop that needs up to 5 s is seen, a longer one is not.
struct StopCase {
    DWORD stopMs;
    Long result;
    DWORD stateAfter;
};

TEST_F(ServiceExportsTest, StopWaitsFiveQueriesOneSecondApart) {
    const StopCase cases[] = {
        {0, 0, SERVICE_STOPPED},
        {3000, 0, SERVICE_STOPPED},
        {5000, 0, SERVICE_STOPPED},
        {5001, 1053, SERVICE_STOP_PENDING},
        {8000, 1053, SERVICE_STOP_PENDING},
    };
    for (const StopCase& c : cases) {
        const std::string name = "Svc" + std::to_string(c.stopMs);
        RunningService(name, c.stopMs);
        EXPECT_EQ(Call("StopServiceName", name.c_str()), c.result) << c.stopMs;
        EXPECT_EQ(State(name), c.stateAfter) << c.stopMs;
    }
}

TEST_F(ServiceExportsTest, StoppingAStoppedServiceSucceeds) {
    ASSERT_EQ(Install("PT560", "x.sys"), 0);
    EXPECT_EQ(Call("StopServiceName", "PT560"), 0);
}

TEST_F(ServiceExportsTest, RemoveStopsAndDeletes) {
    RunningService("PT560", 3000);
    EXPECT_EQ(Call("RemoveServiceName", "PT560"), 0);
    EXPECT_FALSE(KeyExists(std::string(kServices) + "PT560"));
    EXPECT_EQ(Call("StartServiceName", "PT560"), 1060);
}

TEST_F(ServiceExportsTest, RemovingAServiceThatWillNotStopMarksItAndItGoesOnceStopped) {
    RunningService("Slow", 8000);
    EXPECT_EQ(Call("RemoveServiceName", "Slow"), 0);
    const std::string key = std::string(kServices) + "Slow";
    ASSERT_TRUE(KeyExists(key));
    EXPECT_EQ(Dword(key, "DeleteFlag"), 1u);
    // Marked services cannot be installed again until they have gone.
    EXPECT_EQ(Install("Slow", "x.sys"), 1072);
    // Still stopping in the machine's time; a further stop waits for it, and once it has stopped
    // the marked service is gone.
    EXPECT_EQ(Call("StartServiceName", "Slow"), 1072);
    EXPECT_EQ(Call("StopServiceName", "Slow"), 0);
    EXPECT_FALSE(KeyExists(key));
    EXPECT_EQ(Call("StartServiceName", "Slow"), 1060);
}

TEST_F(ServiceExportsTest, TheMachineDescriptionGivesServicesTheirStateAndStopTime) {
    const std::filesystem::path machine = Home() / "machine.json";
    std::ofstream(machine) << R"({"os": "xp", "services": {
        "SLOWSVC": {"state": "running", "stop_ms": 8000},
        "QUICK": {"state": "running", "stop_ms": 3000},
        "GONE": {"installed": false}}})";
    ::setenv("NETPANEL_MACHINE", machine.c_str(), 1);
    EXPECT_EQ(Call("StopServiceName", "SLOWSVC"), 1053);
    EXPECT_EQ(Call("StopServiceName", "QUICK"), 0);
    EXPECT_EQ(Call("StartServiceName", "GONE"), 1060);
    // Only the first sight seeds the state: QUICK stays stopped on the next call.
    EXPECT_EQ(Call("StopServiceName", "QUICK"), 0);
    EXPECT_EQ(State("QUICK"), SERVICE_STOPPED);
}

// The silent-mode messages go to the trace, naming errors as "<system text> (0x<code>)".
TEST_F(ServiceExportsTest, MessagesNameTheErrorWithItsSystemText) {
    ASSERT_EQ(Install("PT560", "x.sys"), 0);
    ::setenv("NETPANEL_TRACE", "stderr", 1);
    ::testing::internal::CaptureStderr();
    {
        LoadedLibrary copy(LoneLibraryCopy());  // a copy that reads the trace setting afresh
        ASSERT_TRUE(copy.Loaded());
        using Call1 = Long (*)(const char*);
        EXPECT_EQ(copy.Get<Call1>("StartServiceName")("Nowhere"), 1060);
        EXPECT_EQ(copy.Get<Long (*)(const char*, const char*, DWORD, DWORD)>("InstallServiceName")(
                      "PT560", "x.sys", 3, 1),
                  0);
        EXPECT_EQ(copy.Get<Call1>("StopServiceName")("PT560"), 0);
    }
    const std::string traced = ::testing::internal::GetCapturedStderr();
    ::unsetenv("NETPANEL_TRACE");
    EXPECT_NE(traced.find("StartService: StartService(Nowhere) failed - Service would not open - "
                          "The specified service does not exist as an installed service. "
                          "(0x424)\n"),
              std::string::npos)
        << traced;
    EXPECT_NE(traced.find("InstallService: CreateService(PT560) already installed\n"),
              std::string::npos)
        << traced;
}

TEST_F(ServiceExportsTest, AMachineWithoutUsableHivesHasNoServiceManager) {
    // A copy of the library started where the hive is not a database cannot open the manager.
    const std::filesystem::path broken = Home() / "broken";
    std::filesystem::create_directories(broken);
    std::ofstream(broken / "machine.hive") << "not a hive";
    ::setenv("NETPANEL_HOME", broken.c_str(), 1);
    LoadedLibrary copy(LoneLibraryCopy());
    ASSERT_TRUE(copy.Loaded());
    EXPECT_EQ(copy.Get<Long (*)(const char*)>("StartServiceName")("PT560"), 1065);
    ::setenv("NETPANEL_HOME", Home().c_str(), 1);
}

}  // namespace
}  // namespace installer_test
