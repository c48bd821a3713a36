/*
 * Checks that the private-file helpers make folders with mode 0700 and files with mode 0600 even
 * under umask 000. It also checks that appending keeps earlier contents and that a folder is
 * refused when it is open to others or reached through a symbolic link. The hive store's file
 * opening is checked to create its folders and its file the same way.
 */
#include "platform/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/hive_store.h"
#include "tests/platform/hive_test_util.h"

namespace {

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat info {};
    // Keeps only the permission bits; a path that stat cannot reach gives 0, which no expectation
    // accepts.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// Runs the body under umask 000, the worst case: what we create must still be ours alone.
class PrivateFilesTest : public ::testing::Test {
  protected:
    // umask returns the old mask, which TearDown restores so that other tests keep the process's
    // usual mask.
    void SetUp() override { previous_ = ::umask(0); }
    void TearDown() override { ::umask(previous_); }
    ScratchFolder scratch_;

  private:
    mode_t previous_ = 0;
};

TEST_F(PrivateFilesTest, EverythingWeCreateIsClosedToOthers) {
    const auto folder = scratch_.path() / "a" / "b";
    std::string reason;
    ASSERT_TRUE(CreatePrivateFolders(folder, &reason)) << reason;
    EXPECT_EQ(ModeOf(scratch_.path() / "a"), 0700u);
    EXPECT_EQ(ModeOf(folder), 0700u);

    FILE* trace = OpenPrivateFile(folder / "trace.log", "a", &reason);
    ASSERT_NE(trace, nullptr) << reason;
    std::fclose(trace);
    EXPECT_EQ(ModeOf(folder / "trace.log"), 0600u);

    ASSERT_TRUE(CreatePrivateFile(folder / "capture.jsonl", &reason)) << reason;
    EXPECT_EQ(ModeOf(folder / "capture.jsonl"), 0600u);

    std::string hiveError;
    const auto hiveFolder = scratch_.path() / "home" / "state";
    std::unique_ptr<HiveStore> hive;
    ASSERT_EQ(HiveStore::OpenFile(hiveFolder / "machine.hive", 1000, &hive, &hiveError),
              ERROR_SUCCESS)
        << hiveError;
    // Opening the hive creates its missing parent folders, checked here at the top one, "home".
    EXPECT_EQ(ModeOf(scratch_.path() / "home"), 0700u);
    EXPECT_EQ(ModeOf(hiveFolder / "machine.hive"), 0600u);
}

TEST_F(PrivateFilesTest, AppendKeepsWhatTheFileHeld) {
    std::string reason;
    const auto path = scratch_.path() / "log";
    // Opening twice in "a" mode, with a close in between, checks that the second open appends
    // instead of truncating.
    for (const char* line : {"one\n", "two\n"}) {
        FILE* file = OpenPrivateFile(path, "a", &reason);
        ASSERT_NE(file, nullptr) << reason;
        std::fputs(line, file);
        std::fclose(file);
    }
    FILE* file = std::fopen(path.c_str(), "r");
    char buffer[16] = {};
    // Reads at most 15 bytes and leaves a zero after them, enough for the 8 expected bytes and
    // their terminator.
    std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    EXPECT_STREQ(buffer, "one\ntwo\n");
}

TEST_F(PrivateFilesTest, SocketFolderMustBeOursAndClosed) {
    std::string reason;
    const auto folder = scratch_.path() / "sock";
    ASSERT_TRUE(EnsureOwnPrivateFolder(folder, &reason)) << reason;
    EXPECT_EQ(ModeOf(folder), 0700u);
    ASSERT_TRUE(EnsureOwnPrivateFolder(folder, &reason)) << reason;  // again: still ours

    ::chmod(folder.c_str(), 0755);  // opened up by someone: refused
    EXPECT_FALSE(EnsureOwnPrivateFolder(folder, &reason));
    EXPECT_NE(reason.find("not a private folder"), std::string::npos) << reason;

    // A symbolic link to an existing folder is refused even though its target exists.
    std::filesystem::create_symlink(scratch_.path(), scratch_.path() / "link");
    EXPECT_FALSE(EnsureOwnPrivateFolder(scratch_.path() / "link", &reason));
}

}  // namespace
