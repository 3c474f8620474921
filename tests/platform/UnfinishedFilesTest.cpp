// The files a program ended at once must not leave behind: the stop handler's removal takes the
// files still being written away even while they are open, and a file committed or discarded is
// no longer among them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/ReplacementFile.h"
#include "platform/StagedFile.h"
#include "platform/UnfinishedFiles.h"
#include "support/RunBinary.h"

namespace {

std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

bool NoneListed() {
    for (size_t i = 0; i < kUnfinishedFileSlots; ++i)
        if (UnfinishedFileAt(i) != nullptr) return false;
    return true;
}

// The child of a death test runs the test again from its start where the system cannot fork: it
// finds the parent's folder in the environment.
std::string SharedScratchDir() {
    static const char* kVariable = "BSRFLASH_UNFINISHED_TEST_DIR";
    if (const char* given = std::getenv(kVariable)) return given;
    const std::string dir = MakeScratchDir("unfinished-files");
#ifdef _WIN32
    _putenv_s(kVariable, dir.c_str());
#else
    setenv(kVariable, dir.c_str(), 1);
#endif
    return dir;
}

TEST(UnfinishedFiles, AProgramEndedAtOnceLeavesNoFileItWasWriting) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string dir = SharedScratchDir();
    const std::string old = dir + "/read.bin";
    ASSERT_TRUE(WriteTextFile(old, "old"));
    EXPECT_EXIT(
        {
            StagedFile exported;
            ReplacementFile read;
            if (!exported.Open(dir + "/export.svf") || !exported.Write("part", 4) || !read.Open(old)) std::_Exit(1);
            if (Entries(dir).size() != 3) std::_Exit(2);
            RemoveUnfinishedFiles();
            std::_Exit(3);  // no destructor runs, as when the signal ends the program
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(Entries(dir), std::set<std::string>{"read.bin"});
    EXPECT_EQ(ReadTextFile(old), "old");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

TEST(UnfinishedFiles, CommittedAndDiscardedFilesLeaveTheList) {
    ScratchDir dir("unfinished-list");
    {
        StagedFile kept, dropped;
        ASSERT_TRUE(kept.Open(dir.File("kept.svf")));
        ASSERT_TRUE(dropped.Open(dir.File("dropped.svf")));
        EXPECT_FALSE(NoneListed());
        ASSERT_TRUE(kept.Write("all", 3));
        ASSERT_TRUE(kept.Commit());
        dropped.Discard();
        EXPECT_TRUE(NoneListed());
        ReplacementFile read;
        ASSERT_TRUE(read.Open(dir.File("read.bin")));
        EXPECT_FALSE(NoneListed());
        const uint8_t bytes[2] = {1, 2};
        ASSERT_TRUE(read.Commit(bytes, 2));
        EXPECT_TRUE(NoneListed());
    }
    RemoveUnfinishedFiles();  // nothing listed: the committed files stay
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"kept.svf", "read.bin"}));
}

}  // namespace
