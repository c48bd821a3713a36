/*
 * Exercises ChildProcess, which starts a program from an argument list, reads its output line by
 * line against a deadline, and then reaps it with WaitExit or Terminate. The tests cover line
 * splitting, including an empty line and a last line with no newline. They also cover cutting an
 * overlong line at a limit the caller gives, a timeout followed by ending the child, and finding
 * system programs when PATH is useless. The last test checks the error text for a program that
 * cannot be found.
 */
#include "sim/radius/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using Read = ChildProcess::ReadResult;

TEST(ChildProcess, ReadsLinesAndTheExitStatus) {
    std::string error;
    // printf expands the \n escapes itself, so the child writes three newline-ended lines, one of
    // them empty, and then "last" with no newline, which still comes back as a line before the
    // end.
    auto child = ChildProcess::Spawn({"printf", "one\\ntwo\\n\\nlast"}, &error);
    ASSERT_NE(child, nullptr) << error;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::string line;
    std::vector<std::string> lines;
    while (child->ReadLine(deadline, &line) == Read::kLine)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last"}));
    const auto status = child->WaitExit(deadline);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

TEST(ChildProcess, CutsAnOverlongLineAndSkipsItsRest) {
    std::string error;
    // 10000 bytes without a newline, then one short line.
    auto child = ChildProcess::Spawn(
        {"sh", "-c", "head -c 10000 /dev/zero | tr '\\0' x; echo; echo ok"}, &error);
    ASSERT_NE(child, nullptr) << error;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::string line;
    // With a limit of 100, the first 100 of the 10000 x bytes come back and the other 9900 up to
    // the newline are dropped, so the next read yields "ok" rather than more x's.
    ASSERT_EQ(child->ReadLine(deadline, &line, 100), Read::kLine);
    EXPECT_EQ(line, std::string(100, 'x'));
    ASSERT_EQ(child->ReadLine(deadline, &line, 100), Read::kLine);
    EXPECT_EQ(line, "ok");
    EXPECT_EQ(child->ReadLine(deadline, &line, 100), Read::kEnd);
}

TEST(ChildProcess, ASilentProgramTimesOutAndIsEnded) {
    std::string error;
    auto child = ChildProcess::Spawn({"sleep", "30"}, &error);
    ASSERT_NE(child, nullptr) << error;
    const auto started = Clock::now();
    std::string line;
    // Only 50 ms is allowed, and sleep prints nothing, so the read ends with kTimeout while the
    // child still runs.
    EXPECT_EQ(child->ReadLine(started + std::chrono::milliseconds(50), &line), Read::kTimeout);
    // sleep ends on SIGTERM, so the returned wait status reports that signal and the whole test
    // stays well under the two-second bound.
    const int status = child->Terminate(1000);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
    // Signal 0 only probes whether the process exists, and a zombie still answers it, so failure
    // here shows the child was reaped.
    EXPECT_NE(::kill(child->pid(), 0), 0);
}

TEST(ChildProcess, FindsSystemProgramsOutsideAUsersPath) {
    const char* saved = std::getenv("PATH");
    const std::string path = saved != nullptr ? saved : "";
    ::setenv("PATH", "/nonexistent", 1);
    const auto hostapd = ChildProcess::FindProgram("hostapd");
    const auto sh = ChildProcess::FindProgram("sh");
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(hostapd.has_value());
    EXPECT_EQ(hostapd->filename(), "hostapd");
    EXPECT_FALSE(sh.has_value());  // only the system server folders are added
    // A path through a folder that does not exist finds nothing.
    EXPECT_EQ(ChildProcess::FindProgram("/nonexistent/hostapd"), std::nullopt);
}

TEST(ChildProcess, AMissingProgramIsAnError) {
    std::string error;
    EXPECT_EQ(ChildProcess::Spawn({"netpanel-no-such-program"}, &error), nullptr);
    EXPECT_NE(error.find("netpanel-no-such-program"), std::string::npos);
}

}  // namespace
