// The profile store shared by several processes (the tray program, netpanelctl, scripts): each
// process here is a real one (fork), with its own connections to the hive files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/nic_profile_manager.h"
#include "platform/registry_api.h"
#include "tests/platform/hive_test_util.h"
#include "tools/netpanelctl.h"

namespace {

// Runs body in a child process and returns its exit status (-1 if it did not exit normally).
pid_t Spawn(const std::function<int()>& body) {
    // Flushing every stdio buffer before fork keeps output still waiting in a buffer from being
    // written twice, once by each process.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    // In the child, an exception becomes status 99, and _exit ends the process without running the
    // atexit handlers or static destructors it inherited from the parent.
    if (pid == 0) {
        int status = 1;
        try {
            status = body();
        } catch (...) {
            status = 99;
        }
        ::_exit(status);
    }
    // The parent gets the child's pid, or -1 if fork failed; Wait turns -1 into status -1.
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    // A child killed by a signal, or a pid that never started, reads as -1, so it never matches an
    // expected exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// netpanelctl in a child process; what it prints comes back through a pipe.
struct CtlRun {
    int status = -1;
    std::string out;
    std::string err;
};

// before runs in the child ahead of netpanelctl, and if it fails the child exits 77; a failed pipe
// write exits 98. Passing -1 as a descriptor discards that stream.
pid_t StartCtl(std::vector<std::string> args, int outFd, int errFd,
               const std::function<bool()>& before = {}) {
    return Spawn([args, outFd, errFd, before] {
        if (before && !before())
            return 77;
        std::ostringstream out, err;
        const int status = RunNetpanelctl(args, out, err);
        const std::string o = out.str(), e = err.str();
        if (outFd >= 0 && ::write(outFd, o.data(), o.size()) < 0)
            return 98;
        if (errFd >= 0 && ::write(errFd, e.data(), e.size()) < 0)
            return 98;
        return status;
    });
}

// Reads until end of file, which comes only after every write end of the pipe is closed. A read
// error (-1) also ends the loop.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

CtlRun Ctl(std::vector<std::string> args, const std::function<bool()>& before = {}) {
    int out[2], err[2];
    CtlRun run;
    // If a pipe cannot be made, status stays -1 and no child is started.
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return run;
    // After the fork the parent has to close its own copies of the write ends, or ReadAll would
    // never see end of file.
    pid_t pid = StartCtl(std::move(args), out[1], err[1], before);
    ::close(out[1]);
    ::close(err[1]);
    run.out = ReadAll(out[0]);
    run.err = ReadAll(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    // The exit status is collected only after both streams are read to the end.
    run.status = Wait(pid);
    return run;
}

std::string WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Twenty processes save different profiles at the same time, and every profile must survive, so no
// save may overwrite another's list.
TEST(ProfileStoreProcesses, TwentyConcurrentSavesKeepEveryProfile) {
    ScratchFolder home;
    const std::string dir = home.path().string();
    // Listing once on the empty home must succeed before the concurrent saves start.
    ASSERT_EQ(Ctl({"--home", dir, "profiles", "list"}).status, 0);
    constexpr int kProcesses = 20;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const std::string name = "P" + std::to_string(i);
        const std::string file =
            WriteFile(home.path() / (name + ".json"),
                      R"({"ProfileName": ")" + name + R"(", "SSID": "net)" + name + R"("})");
        // -1 for both descriptors: the children's output is discarded and only their exit statuses
        // are checked.
        children.push_back(StartCtl({"--home", dir, "profiles", "save", file}, -1, -1));
    }
    for (pid_t child : children)
        EXPECT_EQ(Wait(child), 0);

    CtlRun list = Ctl({"--home", dir, "--json", "profiles", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    const nlohmann::json json = nlohmann::json::parse(list.out);
    std::set<std::string> names;
    for (const auto& entry : json)
        names.insert(entry["name"].get<std::string>());
    // Twenty distinct names show that no concurrent save lost another's profile.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kProcesses)) << list.out;
}

constexpr const char* kProfilePath = "\\Software\\Lu-Mo, Inc.\\netpanel\\{PROCESSES}";

// Put appends straight to m_aProfiles so a test can fill the store without going through saves;
// the NIC type 5 matches the one Named builds with.
class PlainStore : public CNICProfileManager {
  public:
    int ProfileNICType() override { return 5; }
    void Put(const CNICProfile& profile) { m_aProfiles.push_back(profile); }
};

// Builds a WPA-PSK profile whose SSID equals its name, so each name gives a complete and distinct
// record.
CNICProfile Named(const std::string& name) {
    CNICProfile profile(5);
    profile.m_strProfileName = name;
    profile.m_strSSID = name;
    profile.SetWPAEnabled(TRUE);
    profile.SetKeyMethod(kKeyMethodPSK);
    profile.SetPSKPassphrase("a passphrase of some length");
    return profile;
}

// A reader never blocks a writer: with a short busy timeout the saver would fail as soon as one
// load held the write lock.
TEST(ProfileStoreProcesses, LoadingWhileAnotherProcessSavesMeetsNoBusyError) {
    ScratchFolder home;
    const auto machine = home.path() / "machine.hive";
    const auto user = home.path() / "user.hive";
    // Seeds 1000 profiles with a single save in this process before any child starts.
    ASSERT_EQ(OpenHiveFiles(machine, user), ERROR_SUCCESS);
    {
        PlainStore store;
        store.SetProfilePath(kProfilePath);
        for (int i = 0; i < 1000; ++i)
            store.Put(Named("stored " + std::to_string(i)));
        ASSERT_TRUE(store.SaveProfiles(FALSE));
    }
    // The hives are closed before the fork so each child opens its own connections to the files.
    CloseHives();

    constexpr int kSaves = 8;
    // Loads the full list six times. The child exits 2 if the hives cannot be opened, and 3 if a
    // load sees fewer than the 1000 seeded profiles.
    pid_t loader = Spawn([&] {
        if (OpenHiveFiles(machine, user) != ERROR_SUCCESS)
            return 2;
        // With a busy timeout this short, a lock held across a whole load would soon make the
        // other process fail.
        SetHiveBusyTimeout(250);
        for (int round = 0; round < 6; ++round) {
            PlainStore store;
            store.SetProfilePath(kProfilePath);
            if (store.GetProfileCount() < 1000)
                return 3;
        }
        return 0;
    });
    pid_t saver = Spawn([&] {
        if (OpenHiveFiles(machine, user) != ERROR_SUCCESS)
            return 2;
        SetHiveBusyTimeout(250);
        for (int i = 0; i < kSaves; ++i) {
            PlainStore store;
            store.SetProfilePath(kProfilePath);
            CNICProfile profile = Named("new " + std::to_string(i));
            // Each save that fails exits with 10 plus its index, so the exit status shows which of
            // the eight saves hit an error.
            if (store.SaveProfile(profile, -1) != 0)
                return 10 + i;
        }
        return 0;
    });
    EXPECT_EQ(Wait(loader), 0);
    EXPECT_EQ(Wait(saver), 0);

    ASSERT_EQ(OpenHiveFiles(machine, user), ERROR_SUCCESS);
    PlainStore store;
    store.SetProfilePath(kProfilePath);
    // Every seeded profile and all eight new ones must be there afterwards.
    EXPECT_EQ(store.GetProfileCount(), 1000 + kSaves);
    CloseHives();
}

// A home the user may read but not write. Root ignores file modes, so a root test drops to the
// unprivileged user "nobody" in the child process.
class ReadOnlyHomeTest : public ::testing::Test {
  protected:
    // Under root, file modes alone do not block writes, so SetUp records the ids of "nobody" for
    // AsUser to switch to in the child. The old profile is saved while the home is still writable,
    // so the store already holds data that a failed command must leave alone.
    void SetUp() override {
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody == nullptr)
                GTEST_SKIP() << "running as root and there is no user \"nobody\" to drop to";
            uid_ = nobody->pw_uid;
            gid_ = nobody->pw_gid;
            dropPrivileges_ = true;
        }
        dir_ = home_.path().string();
        profile_ = WriteFile(home_.path() / "new.json",
                             R"({"ProfileName": "Blocked", "SSID": "blocked"})");
        regFile_ = WriteFile(home_.path() / "new.reg",
                             "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Blocked]\r\n"
                             "\"X\"=\"y\"\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Blocked]\r\n");
        const std::string old =
            WriteFile(home_.path() / "old.json", R"({"ProfileName": "Old", "SSID": "old"})");
        ASSERT_EQ(Ctl({"--home", dir_, "profiles", "save", old}).status, 0);
        // Folders 0555 and files 0444: readable, and folders searchable, but nothing writable.
        SetModes(0555, 0444);
    }
    // Gives the owner write permission back on every folder and file.
    void TearDown() override { SetModes(0700, 0600); }

    // Every folder and file of the home readable (folders also searchable), or writable again.
    void SetModes(mode_t folders, mode_t files) {
        // Iterator errors go into ec and end the walk instead of throwing; chmod results are
        // ignored.
        std::error_code ec;
        ::chmod(dir_.c_str(), folders);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path(), ec))
            ::chmod(entry.path().c_str(), entry.is_directory() ? folders : files);
    }

    // Returns an empty function when not root, so StartCtl skips that step. Otherwise the child
    // sets its group before its user, because once setuid has dropped root, setgid is no longer
    // allowed.
    std::function<bool()> AsUser() const {
        if (!dropPrivileges_)
            return {};
        const uid_t uid = uid_;
        const gid_t gid = gid_;
        return [uid, gid] { return ::setgid(gid) == 0 && ::setuid(uid) == 0; };
    }

    // The bytes of both hive files joined together. Comparing them before and after shows that a
    // failed command wrote nothing.
    std::string Hives() {
        return FileBytes(home_.path() / "machine.hive") + FileBytes(home_.path() / "user.hive");
    }

    ScratchFolder home_;
    std::string dir_;
    std::string profile_;
    std::string regFile_;
    bool dropPrivileges_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

TEST_F(ReadOnlyHomeTest, ProfilesSaveFailsClearlyAndChangesNothing) {
    const std::string before = Hives();
    CtlRun run = Ctl({"--home", dir_, "profiles", "save", profile_}, AsUser());
    // 77 means setgid or setuid failed in the child, so netpanelctl never ran and the result says
    // nothing about it.
    ASSERT_NE(run.status, 77) << "could not drop privileges";
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("read-only"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("saved"), std::string::npos) << run.out;
    EXPECT_EQ(Hives(), before);
}

TEST_F(ReadOnlyHomeTest, RegImportFailsClearlyAndChangesNothing) {
    const std::string before = Hives();
    CtlRun run = Ctl({"--home", dir_, "reg", "import", regFile_}, AsUser());
    ASSERT_NE(run.status, 77) << "could not drop privileges";
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // The import must say both that it stopped and why.
    EXPECT_NE(run.err.find("nothing was imported"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("read-only"), std::string::npos) << run.err;
    EXPECT_EQ(Hives(), before);
}

}  // namespace
