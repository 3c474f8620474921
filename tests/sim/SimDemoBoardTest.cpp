// The demo board's files with the project's own readers, cable and pin map on the simulated
// board: the files read, the ID code checks, words written by the tool's bus steps land in the
// image with no fault, and the image carries them to the next run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <atomic>

#include <unistd.h>

#include "platform/Pause.h"
#include "cable/BitBangCable.h"
#include "setup/FlashProgrammer.h"
#include "sim/SimPortIo.h"
#include "support/RunBinary.h"

namespace {

std::string Examples() { return std::string(BSRFLASH_SOURCE_DIR) + "/examples"; }

class SimDemoBoard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(Examples() + "/demo.fcd")) GTEST_SKIP() << "no demo board";
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());  // the BSDL reader's temporary files go here
        WriteFcd("");
    }
    void TearDown() override {
        if (!previous.empty()) std::filesystem::current_path(previous);
    }
    // The demo FCD with absolute paths of its own, plus `extra` lines at the end (section
    // Simulator); the `flash` lines (Key=value) replace those keys of section Flash.
    void WriteFcd(const std::string& extra, const std::vector<std::string>& flash = {}) {
        std::istringstream in(ReadTextFile(Examples() + "/demo.fcd"));
        std::string text;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Device=", 0) == 0) line = "Device=" + Examples() + "/demo.bsd";
            if (line.rfind("Image=", 0) == 0) line = "Image=" + dir.File("flash.bin");
            if (line.rfind("Log=", 0) == 0) line = "Log=" + dir.File("board.log");
            for (const std::string& key : flash)
                if (line.rfind(key.substr(0, key.find('=') + 1), 0) == 0) line = ";" + line;
            text += line + "\n";
            if (line == "[Flash]")
                for (const std::string& key : flash) text += key + "\n";
        }
        ASSERT_TRUE(WriteTextFile(dir.File("board.fcd"), text + extra));
    }
    SimBoard& Board(FlashProgrammer& programmer) {
        auto* cable = dynamic_cast<BitBangCable*>(programmer.Cable());
        auto* io = cable != nullptr ? dynamic_cast<SimPortIo*>(cable->Io()) : nullptr;
        EXPECT_NE(io, nullptr);
        return *io->Board();
    }
    // The tool's EXTEST entry with the write set-up, then one write cycle per (address, word).
    static void Write(FlashProgrammer& p, std::initializer_list<std::pair<uint32_t, uint16_t>> cycles) {
        Enter(p, false, 0);
        for (auto [address, word] : cycles) {
            const uint8_t bytes[2] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
            p.norBus.SetAddress(address);
            p.norBus.DriveData(bytes);
            p.pinMap.wrPin->SetOutputEnable(1);
            p.pinMap.wrPin->DriveOutput(0);
            Scan(p, false);
            p.pinMap.wrPin->DriveOutput(1);
            Scan(p, false);
        }
        p.chain.LoadSafeValues();
        Scan(p, false);
        p.chain.Release();
    }
    static uint16_t Read(FlashProgrammer& p, uint32_t address) {
        Enter(p, true, address);
        Scan(p, true);
        uint8_t bytes[4] = {};
        p.norBus.SampleData(bytes);
        p.chain.LoadSafeValues();
        Scan(p, false);
        p.chain.Release();
        return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    }
    static void Scan(FlashProgrammer& p, bool capture) {
        p.chain.Tap()->ScanDr(p.chain.totalCells, p.chain.driveBits.data(), capture ? p.chain.captureBits.data() : nullptr);
    }
    static void Enter(FlashProgrammer& p, bool read, uint32_t address) {
        const BsdlDevice& d = p.chain.device;
        p.chain.PulseTrst();
        p.chain.ResetTap();
        p.chain.LoadSafeValues();
        p.chain.Tap()->ScanIr(d.instructionLength, d.sampleOpcode);
        Scan(p, false);
        p.chain.Tap()->ScanIr(d.instructionLength, d.sampleOpcode);
        p.chain.Tap()->ScanIr(d.instructionLength, d.extestOpcode);
        p.norBus.SetBusIdle();
        Scan(p, false);
        if (read)
            p.norBus.SetupRead(address);
        else
            p.norBus.SetupWrite();
        Scan(p, false);
    }

    ScratchDir dir{"sim-demo"};
    std::filesystem::path previous;
};

TEST_F(SimDemoBoard, ReadsAndPassesTheDeviceCheck) {
    auto programmer = std::make_unique<FlashProgrammer>();
    ASSERT_EQ(programmer->Setup(dir.File("board.fcd")), 0);
    EXPECT_EQ(programmer->chain.device.idCode, 0x1B6011ABu);
    EXPECT_EQ(programmer->chain.totalCells, 220);
    EXPECT_EQ(programmer->CheckDevice(), 0);
    EXPECT_TRUE(Board(*programmer).Faults().empty());
    programmer.reset();
    EXPECT_EQ(std::filesystem::file_size(dir.File("flash.bin")), 2u * 1024 * 1024);  // created erased
    EXPECT_NE(ReadTextFile(dir.File("board.log")).find("0 faults"), std::string::npos);
}

TEST_F(SimDemoBoard, AnotherIdCodeFailsTheDeviceCheck) {
    WriteFcd("IdCode=0x2B6011AB\n");  // the version field differs
    auto programmer = std::make_unique<FlashProgrammer>();
    ASSERT_EQ(programmer->Setup(dir.File("board.fcd")), 0);
    EXPECT_EQ(programmer->CheckDevice(), 1);
}

TEST_F(SimDemoBoard, WordsWrittenByBusStepsPersist) {
    const std::pair<uint32_t, uint16_t> words[] = {{0x00000, 0x1234}, {0x00001, 0xA55A}, {0xFFFFF, 0x00FF}};
    {
        auto programmer = std::make_unique<FlashProgrammer>();
        ASSERT_EQ(programmer->Setup(dir.File("board.fcd")), 0);
        for (auto [address, word] : words) {
            Write(*programmer, {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}, {address, word}});
            EXPECT_EQ(Read(*programmer, address), word);
        }
        EXPECT_EQ(Read(*programmer, 2), 0xFFFF);
        EXPECT_TRUE(Board(*programmer).Faults().empty()) << Board(*programmer).Report();
    }
    std::ifstream image(dir.File("flash.bin"), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(image)), {});
    ASSERT_EQ(bytes.size(), 2u * 1024 * 1024);
    EXPECT_EQ(bytes[0], 0x34);
    EXPECT_EQ(bytes[1], 0x12);
    EXPECT_EQ(bytes[2], 0x5A);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes[bytes.size() - 1], 0x00);
    // The next run sees the same chip; an erase of the boot sector at word 0 clears words 0
    // and 1 and leaves the top of the chip.
    auto programmer = std::make_unique<FlashProgrammer>();
    ASSERT_EQ(programmer->Setup(dir.File("board.fcd")), 0);
    EXPECT_EQ(Read(*programmer, 1), 0xA55A);
    Write(*programmer, {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x80}, {0x555, 0xAA}, {0x2AA, 0x55}, {0, 0x30}});
    PauseMs(600);
    EXPECT_EQ(Read(*programmer, 0), 0xFFFF);
    EXPECT_EQ(Read(*programmer, 1), 0xFFFF);
    EXPECT_EQ(Read(*programmer, 0xFFFFF), 0x00FF);
    EXPECT_TRUE(Board(*programmer).Faults().empty()) << Board(*programmer).Report();
}

// A write stopped on request on a chip of the Intel command set, programming word by word with
// status polling and through its write buffer: the chip is sent back to reading its array, the
// device leaves EXTEST and the words before the stop are in the flash.
TEST_F(SimDemoBoard, AStoppedWriteLeavesAnIntelChipReadingItsArray) {
    const std::vector<std::string> modes[] = {{"PollWrite=1"}, {"Program=buffer", "BufferSize=32"}};
    for (const std::vector<std::string>& mode : modes) {
        SCOPED_TRACE(mode.front());
        std::vector<std::string> flash = {"Poll=status", "WriteCmd=0,40", "EraseCmd=0,60,0,D0,0,20,0,D0"};
        flash.insert(flash.end(), mode.begin(), mode.end());
        WriteFcd("CommandSet=intel\nBufferSize=16\n", flash);
        auto programmer = std::make_unique<FlashProgrammer>();
        ASSERT_EQ(programmer->Setup(dir.File("board.fcd")), 0);
        FlashOperations& operations = programmer->operations;
        ASSERT_EQ(operations.EraseFlash(0x20000, 0x10000), 0);
        std::atomic<bool> stop{false};
        operations.SetStopFlag(&stop);
        operations.SetProgress([&stop](const FlashProgress& p) {
            if (p.done >= 1024) stop = true;
        });
        const std::vector<uint8_t> data(8192, 0x5A);
        EXPECT_EQ(operations.WriteFlash(data.data(), 0x20000, static_cast<int>(data.size())), 1);
        SimBoard& board = Board(*programmer);
        EXPECT_EQ(board.Flash().CommandMode(), SimFlashMode::ReadArray);
        EXPECT_EQ(board.Device().Instruction(), SimInstruction::Idcode);
        EXPECT_EQ(board.Device().State(), TapState::TestLogicReset);
        EXPECT_TRUE(board.Faults().empty()) << board.Report();
        operations.SetStopFlag(nullptr);
        EXPECT_EQ(Read(*programmer, 0x10000), 0x5A5A);
        EXPECT_EQ(Read(*programmer, 0x10000 + 4095), 0xFFFF);
    }
}

}  // namespace
