// The parallel port on Windows, through the inpout driver DLL: bsrflash.exe is copied into a
// scratch demo board's directory with the test tree's stand-in inpoutx64.dll beside it (Windows
// loads a DLL from the program's folder first), and the stand-in notes every port access.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "platform/InpoutIo.h"
#include "support/DemoBoard.h"
#include "support/PortTrace.h"
#include "support/RunBinary.h"

namespace {

const std::string kTraceDir = BSRFLASH_SOURCE_DIR "/tests/trace/data";

// The port lines of a trace (writes and reads), without opens, closes and pauses, which the
// DLL does not see.
std::string PortLines(const std::string& trace) {
    std::istringstream in(trace);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("W ") || line.starts_with("R ")) out += line + "\n";
    return out;
}

// The demo board behind the stand-in: bsrflash.exe and the DLL in its directory, the board's
// FCD file with Driver=parport, and the simulated board's own FCD for the stand-in.
struct InpoutBoard {
    DemoBoard board;
    explicit InpoutBoard(const std::string& name, bool withDll = true) : board(name) {
        std::filesystem::copy_file(BSRFLASH_BINARY, board.File("bsrflash.exe"));
        if (withDll)
            std::filesystem::copy_file(BSRFLASH_INPOUT_STANDIN, board.File(InpoutIo::LibraryName()));
        WriteTextFile(board.File("inpout-board.fcd"), ReadTextFile(board.Fcd()));
        board.Set("Cable", "Driver", "parport");
    }
    RunResult Run(const std::vector<std::string>& args) {
        std::vector<std::string> all = args;
        all.push_back("-c");
        all.push_back(board.Fcd());
        return RunBinary(board.File("bsrflash.exe"), all, board.File(""));
    }
};

TEST(Inpout, TestCommandMakesTheRecordedLinuxPortTraffic) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    const std::string recorded = UnpackTrace(ReadTextFile(kTraceDir + "/T.trace"));
    ASSERT_FALSE(recorded.empty()) << "no recorded trace";
    InpoutBoard rig("inpout-trace");
    RunResult run = rig.Run({"T"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(">>> SUCCESS <<<"), std::string::npos) << run.out;
    const std::string traced = ReadTextFile(rig.board.File("inpout-trace.txt"));
    EXPECT_EQ(FirstTraceDifference(PortLines(recorded), traced), "");
}

TEST(Inpout, AMissingDllOrDriverIsNamedWithWhatToInstall) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    const std::string heading = "\n[Setup JTAG Port]\nCannot open JTAG port: ";
    const std::string install = "; install the inpout driver: put " + std::string(InpoutIo::LibraryName()) +
                                " from the InpOut32 package beside bsrflash.exe and run bsrflash once as "
                                "administrator !\n*** STOP ***\n";
    {
        InpoutBoard rig("inpout-nodll", false);
        RunResult run = rig.Run({"T"});
        EXPECT_EQ(run.status, 1);
        const std::string expectedStart = heading + "cannot load " + InpoutIo::LibraryName() + " (error 126";
        EXPECT_NE(run.out.find(expectedStart), std::string::npos) << run.out;
        ASSERT_GE(run.out.size(), install.size());
        EXPECT_EQ(run.out.substr(run.out.size() - install.size()), install);
    }
    {
        InpoutBoard rig("inpout-closed");
        WriteTextFile(rig.board.File("inpout-closed"), "");
        RunResult run = rig.Run({"T"});
        EXPECT_EQ(run.status, 1);
        const std::string tail = heading + "the inpout driver behind " + InpoutIo::LibraryName() +
                                 " is not running; run bsrflash once as administrator so that " +
                                 InpoutIo::LibraryName() + " can install it !\n*** STOP ***\n";
        ASSERT_GE(run.out.size(), tail.size());
        EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
    }
}

// Address moves the port: the stand-in sees the data register at the FCD's base.
TEST(Inpout, TheFcdAddressIsThePortBase) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    InpoutBoard rig("inpout-address");
    std::filesystem::remove(rig.board.File("inpout-board.fcd"));  // nothing answers
    rig.board.Set("Cable", "Address", "0x278");
    RunResult run = rig.Run({"T"});
    EXPECT_EQ(run.status, 1) << run.out;
    const std::string traced = ReadTextFile(rig.board.File("inpout-trace.txt"));
    ASSERT_FALSE(traced.empty());
    std::istringstream in(traced);
    for (std::string line; std::getline(in, line);)
        EXPECT_TRUE(line.starts_with("W 278 ") || line.starts_with("R 279 ")) << line;
}

// A base among the system board's ports (or reaching the PCI configuration ports) is refused
// before the DLL is loaded: the stand-in sees no access at all.
TEST(Inpout, SystemBoardPortsAreNeverTouched) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    const struct {
        const char* address;
        const char* ports;
    } cases[] = {{"0x70", "0x70-0x72"}, {"0xCF8", "0xCF8-0xCFA"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        InpoutBoard rig(std::string("inpout-refused-") + c.address);
        rig.board.Set("Cable", "Address", c.address);
        RunResult run = rig.Run({"T"});
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("Cannot open JTAG port: the I/O ports " + std::string(c.ports) + " reach the "),
                  std::string::npos)
            << run.out;
        EXPECT_FALSE(std::filesystem::exists(rig.board.File("inpout-trace.txt")));
    }
}

}  // namespace
