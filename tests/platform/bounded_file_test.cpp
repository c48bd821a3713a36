/*
 * Checks that ReadBoundedFile fills data only for a file of at most the given number of bytes.
 * Otherwise it returns false with an error naming the path and the limit, written as "1 MiB" for
 * 1024 × 1024, and an endless device and a missing file are refused the same way.
 */
#include "platform/bounded_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/platform/hive_test_util.h"

namespace {

TEST(BoundedFileTest, ReadsUpToTheLimitAndRefusesMore) {
    ScratchFolder folder;
    const std::string path = (folder.path() / "ten").string();
    std::ofstream(path, std::ios::binary) << "0123456789";

    std::string data, error;
    EXPECT_TRUE(ReadBoundedFile(path, 10, &data, &error)) << error;
    EXPECT_EQ(data, "0123456789");
    data = "kept";
    // data is set first so the refusal can be seen to leave it unchanged.
    EXPECT_FALSE(ReadBoundedFile(path, 9, &data, &error));
    EXPECT_EQ(error, path + ": is larger than 9 bytes (the limit)");
    EXPECT_EQ(data, "kept");
    // A device without end stops at the limit.
    EXPECT_FALSE(ReadBoundedFile("/dev/zero", 1024 * 1024, &data, &error));
    EXPECT_EQ(error, "/dev/zero: is larger than 1 MiB (the limit)");
    EXPECT_FALSE(ReadBoundedFile((folder.path() / "none").string(), 10, &data, &error));
    EXPECT_EQ(error, (folder.path() / "none").string() + ": cannot be read");
}

}  // namespace
