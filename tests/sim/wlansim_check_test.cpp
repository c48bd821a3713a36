/*
 * Runs the wlansim tool's check command on JSON written to a temporary file, then checks the exit
 * status and the combined output. The tool is found through NETPANEL_TEST_BINARY_DIR.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct CheckRun {
    int status;
    std::string output;
};

CheckRun RunCheck(const std::string& json) {
    const char* binaryDir = std::getenv("NETPANEL_TEST_BINARY_DIR");
    if (binaryDir == nullptr)
        return {-1, "NETPANEL_TEST_BINARY_DIR is not set"};
    // The file is named by process id so that parallel runs do not collide.
    const auto file = std::filesystem::temp_directory_path() /
                      ("wlansim_check_" + std::to_string(::getpid()) + ".json");
    // The temporary stream is flushed and closed at the end of this statement, before the tool
    // reads the file.
    std::ofstream(file) << json;
    const std::string command =
        std::string(binaryDir) + "/sim/app/wlansim check " + file.string() + " 2>&1";
    CheckRun run{-1, ""};
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, pipe) != nullptr)
            run.output += chunk;
        const int status = ::pclose(pipe);
        // The status stays -1 if popen fails or if the tool does not exit normally.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::filesystem::remove(file);
    return run;
}

TEST(WlansimCheckTest, MisspeltKeyFailsWithItsPlace) {
    const CheckRun run = RunCheck(R"({"adapters": [{"model": "KA-410"}, {"mdoel": "RM-470"}]})");
    EXPECT_EQ(run.status, 1);
    // The unknown key is reported with its path, here the second adapter.
    EXPECT_NE(run.output.find("adapters[1].mdoel: unknown key"), std::string::npos) << run.output;
}

TEST(WlansimCheckTest, PrintsTheMachine) {
    const CheckRun run =
        RunCheck(R"({"os": "nt4", "adapters": [{"model": "KA-410", "service_name": "KA4"}],
        "networks": [{"ssid": "Office", "bssid": "00:0F:66:00:00:01"}]})");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("os nt4 (family 5)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("device  \\Device\\KA4"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("HKLM\\SYSTEM\\CurrentControlSet\\Services\\KA4\\Parameters"),
              std::string::npos);
    // With no channel given, the network is printed on channel 6.
    EXPECT_NE(run.output.find("network 0: \"Office\" 00:0F:66:00:00:01 channel 6"),
              std::string::npos);
}

}  // namespace
