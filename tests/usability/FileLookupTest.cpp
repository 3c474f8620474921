// Messages that name the file at fault, and paths in an FCD file taken relative to its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/DemoBoard.h"
#include "support/RunBinary.h"

namespace {

namespace fs = std::filesystem;

const std::string kExamples = BSRFLASH_SOURCE_DIR "/examples";

bool DemoFiles() { return fs::exists(kExamples + "/demo.fcd") && fs::exists(kExamples + "/demo.bsd"); }

// The demo board's FCD file in `folder`, naming its BSDL file and image by bare names.
void WriteBesideFcd(const std::string& folder, const std::string& image = "flash.bin") {
    fs::create_directories(folder);
    std::string text = ReadTextFile(kExamples + "/demo.fcd");
    text = SetIniValue(text, "Chain", "Device", "demo.bsd");
    text = SetIniValue(text, "Simulator", "Image", image);
    text = SetIniValue(text, "Simulator", "Log", "");
    text = SetIniValue(text, "Flash", "EraseDelay", "0");
    WriteTextFile(folder + "/demo.fcd", text);
    WriteTextFile(folder + "/demo.bsd", ReadTextFile(kExamples + "/demo.bsd"));
}

TEST(FileLookup, BsdlAndImageBesideTheFcdFileWhenNotFoundFromTheWorkingFolder) {
    if (!DemoFiles()) GTEST_SKIP() << "no demo board";
    ScratchDir dir("fcd-relative");
    WriteBesideFcd(dir.File("board"));
    ASSERT_TRUE(WriteBytes(dir.File("data.bin"), PatternBytes(64, 3)));

    // From another folder: the BSDL file is found beside the FCD file; the image, found nowhere,
    // is made where it always was, in the working folder.
    RunResult run = RunBsrflash({"W", "-c", "board/demo.fcd", "-f", "data.bin"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Parse BSDL file board/demo.bsd ... OK\n"), std::string::npos) << run.out;
    ASSERT_TRUE(fs::exists(dir.File("flash.bin")));

    // An image beside the FCD file is used when there is none in the working folder.
    fs::rename(dir.File("flash.bin"), dir.File("board/flash.bin"));
    run = RunBsrflash({"V", "-c", "board/demo.fcd", "-f", "data.bin"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_FALSE(fs::exists(dir.File("flash.bin")));

    // What the working folder holds comes first, as before.
    WriteTextFile(dir.File("demo.bsd"), ReadTextFile(kExamples + "/demo.bsd"));
    run = RunBsrflash({"T", "-c", "board/demo.fcd"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Parse BSDL file demo.bsd ... OK\n"), std::string::npos) << run.out;

    // An absolute FCD path works from anywhere.
    ScratchDir elsewhere("fcd-relative-elsewhere");
    run = RunBsrflash({"V", "-c", dir.File("board/demo.fcd"), "-f", dir.File("data.bin")}, elsewhere.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_FALSE(fs::exists(elsewhere.File("flash.bin")));
}

TEST(FileLookup, AMembersBsdlFileBesideTheFcdFile) {
    if (!DemoFiles()) GTEST_SKIP() << "no demo board";
    ScratchDir dir("fcd-relative-member");
    WriteBesideFcd(dir.File("board"));
    WriteTextFile(dir.File("board/member.bsd"), ReadTextFile(kExamples + "/demo.bsd"));
    std::string text = ReadTextFile(dir.File("board/demo.fcd"));
    for (const char* section : {"Chain", "Simulator"}) {
        text = SetIniValue(text, section, "Position", "1");
        text = SetIniValue(text, section, "Member0", "member.bsd");
    }
    WriteTextFile(dir.File("board/demo.fcd"), text);
    const RunResult run = RunBsrflash({"T", "-c", "board/demo.fcd"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Parse BSDL file board/member.bsd (Member0) ... OK\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" Member 0 (Member0=member.bsd) ... ID Code Correct 0x1B6011AB\n"), std::string::npos) << run.out;
}

// Each file that cannot be opened is named with the system's reason after today's message.
TEST(FileMessages, NameThePathAndTheReason) {
    if (!DemoFiles()) GTEST_SKIP() << "no demo board";
    ScratchDir dir("file-messages");
    WriteBesideFcd(dir.File("board"));
    WriteBesideFcd(dir.File("noimage"), "no/such/folder/flash.bin");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"T", "-c", "missing.fcd"}, "No BSDL in FCD ! - missing.fcd: No such file or directory\n"},
        {{"T", "-c", "board"}, "No BSDL in FCD ! - board: Is a directory\n"},
        {{"W", "-c", "board/demo.fcd", "-f", "none.bin"}, "File open failure ! - none.bin: No such file or directory\n"},
        {{"V", "-c", "board/demo.fcd", "-f", "none.hex"}, "File open failure ! - none.hex: No such file or directory\n"},
        {{"R", "-c", "board/demo.fcd", "-f", "none/out.bin"},
         "File open failure ! - none/out.bin: No such file or directory\n"},
        {{"R", "-c", "board/demo.fcd", "-f", "board"}, "File open failure ! - board: Is a directory\n"},
        {{"T", "-c", "noimage/demo.fcd"},
         "Cannot open JTAG port: cannot write flash image no/such/folder/flash.bin.part"},
#ifdef _WIN32
        {{"T", "-c", "noimage/demo.fcd"}, ": Path not found !\n"},
#else
        {{"T", "-c", "noimage/demo.fcd"}, ": No such file or directory !\n"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2] + " " + c.args.back());
        const RunResult run = RunBsrflash(c.args, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    }
    // The BSDL file named in the FCD file.
    std::string text = SetIniValue(ReadTextFile(dir.File("board/demo.fcd")), "Chain", "Device", "gone.bsd");
    WriteTextFile(dir.File("board/gone.fcd"), text);
    const RunResult run = RunBsrflash({"T", "-c", "board/gone.fcd"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("Parse BSDL file gone.bsd ... Get BSDL ERROR ! - gone.bsd: No such file or directory Failed\n"),
              std::string::npos)
        << run.out;
}

}  // namespace
