// The file lock and the exclusive creation on this system: a second open of a locked file is
// refused until the first goes, and a fresh name never opens what already stands there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/LockedFile.h"
#include "support/RunBinary.h"

namespace {

// Runs LockedFile on real files, with a ScratchDir for each test. The first test lets two objects
// compete for one file; the second creates a file under a fresh name, fills it and renames it over
// the old one. Calls go in the order open or create, then lock or write, then close, and a failure
// is told through the result and the error text.
TEST(LockedFile, SecondLockIsRefusedUntilTheFirstGoes) {
    ScratchDir dir("locked-file");
    const std::string path = dir.File("image.bin");
    ASSERT_TRUE(WriteTextFile(path, "abcd"));
    std::string error;
    long holder = -1;
    LockedFile first;
    ASSERT_EQ(first.OpenExisting(path, error), LockedFile::Opened::Yes) << error;
    ASSERT_EQ(first.TryLock(holder, error), LockedFile::Lock::Taken) << error;
    EXPECT_TRUE(first.IsRegular());
    EXPECT_EQ(first.Size(), 4);
    EXPECT_TRUE(first.IsAt(path));
    uint8_t bytes[4] = {};
    ASSERT_TRUE(first.ReadAt(0, bytes, 4, error)) << error;
    EXPECT_EQ(std::string(bytes, bytes + 4), "abcd");
    // Only two of the four bytes asked for lie past offset 2, and a short read counts as a
    // failure.
    EXPECT_FALSE(first.ReadAt(2, bytes, 4, error));
    EXPECT_EQ(error, "shorter than expected");

    LockedFile second;
    // Opening a locked file succeeds; only TryLock reports the holder. The same open object can
    // try again after first.Close().
    ASSERT_EQ(second.OpenExisting(path, error), LockedFile::Opened::Yes) << error;
    EXPECT_EQ(second.TryLock(holder, error), LockedFile::Lock::InUse);
    first.Close();
    EXPECT_EQ(second.TryLock(holder, error), LockedFile::Lock::Taken) << error;

    LockedFile missing;
    EXPECT_EQ(missing.OpenExisting(dir.File("none.bin"), error), LockedFile::Opened::Missing);
    EXPECT_FALSE(missing.IsOpen());
}

TEST(LockedFile, CreateNewTakesNoExistingNameAndRenameReplaces) {
    ScratchDir dir("locked-create");
    const std::string path = dir.File("image.bin");
    const std::string fresh = dir.File("image.bin.new");
    ASSERT_TRUE(WriteTextFile(path, "old"));
    std::string error;
    bool nameTaken = false;
    LockedFile file;
    EXPECT_FALSE(file.CreateNew(path, nameTaken, error));
    EXPECT_TRUE(nameTaken);
    EXPECT_EQ(ReadTextFile(path), "old");
    // The object whose creation was just refused must still be usable for another name.
    ASSERT_TRUE(file.CreateNew(fresh, nameTaken, error)) << error;
    const std::vector<uint8_t> bytes = {'n', 'e', 'w', '!'};
    ASSERT_TRUE(file.WriteAll(bytes.data(), bytes.size(), error)) << error;
    EXPECT_TRUE(file.IsAt(fresh));
    EXPECT_FALSE(file.IsAt(path));
    // The rename happens while the file is still open, so the handle must not block it.
    ASSERT_TRUE(RenameFile(fresh, path, error)) << error;
    file.Close();
    EXPECT_EQ(ReadTextFile(path), "new!");
    EXPECT_FALSE(RenameFile(fresh, path, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
