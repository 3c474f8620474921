// The command table on a serial flash (examples/spi-demo.fcd: the demo device with a 4 MiB SPI
// NOR flash on the simulated board), run through the built tool. Proof is the board's flash
// image compared with the input, and its fault log.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/DemoBoard.h"

namespace {

class SpiCommands : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    }
};

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
    if (at + count > bytes.size()) return {};
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + count));
}

TEST_F(SpiCommands, TheCommandTableOnTheSerialFlash) {
    DemoBoard board("spi-commands", "spi-demo.fcd");
    const std::vector<uint8_t> data = PatternBytes(0x2345, 3);
    ASSERT_TRUE(WriteBytes(board.File("data.bin"), data));
    // A -v: erase, program, verify; the image holds the data, the rest of the chip stays erased.
    RunResult run = board.Run({"A", "-v", "-f", "data.bin", "-s", "0x3000"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("[Erase]"), std::string::npos);
    EXPECT_NE(run.out.find("[Verify]"), std::string::npos);
    std::vector<uint8_t> image = board.ImageBytes();
    ASSERT_EQ(image.size(), 4u << 20);
    EXPECT_EQ(Slice(image, 0x3000, data.size()), data);
    EXPECT_TRUE(std::all_of(image.begin(), image.begin() + 0x3000, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(board.Faults(), "");
    // R gives the chip's bytes back; V agrees; T checks the device.
    run = board.Run({"R", "-f", "back.bin", "-s", "0x3000", "-l", std::to_string(data.size())});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ReadBytes(board.File("back.bin")), data);
    EXPECT_EQ(board.Run({"V", "-f", "data.bin", "-s", "0x3000"}).status, 0);
    EXPECT_EQ(board.Run({"T"}).status, 0);
    // E -v of one sector: that sector erased in the image and blank-checked, the others kept.
    run = board.Run({"E", "-v", "-s", "0x4000", "-l", "0x1000"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("[Blank]"), std::string::npos);
    image = board.ImageBytes();
    EXPECT_TRUE(std::all_of(image.begin() + 0x4000, image.begin() + 0x5000, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(Slice(image, 0x3000, 0x1000), Slice(data, 0, 0x1000));
    EXPECT_EQ(Slice(image, 0x5000, data.size() - 0x2000), Slice(data, 0x2000, data.size() - 0x2000));
    // V now misses the erased sector and fails as on the parallel flash.
    run = board.Run({"V", "-f", "data.bin", "-s", "0x3000"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("Verify missed at 16384 (0x4000) + 0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("JTAG Flash verify failure !"), std::string::npos);
    // W into the erased sector alone: the image takes the data back.
    ASSERT_TRUE(WriteBytes(board.File("part.bin"), Slice(data, 0x1000, 0x1000)));
    EXPECT_EQ(board.Run({"W", "-f", "part.bin", "-s", "0x4000"}).status, 0);
    EXPECT_EQ(Slice(board.ImageBytes(), 0x3000, data.size()), data);
    // Record files: R writes Intel HEX at the flash addresses, W puts it back where it was.
    run = board.Run({"R", "-f", "back.hex", "-s", "0x3000", "-l", "0x800"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(board.Run({"E", "-s", "0x3000", "-l", "0x1000"}).status, 0);
    run = board.Run({"W", "-f", "back.hex"});
    ASSERT_EQ(run.status, 0) << run.out;
    image = board.ImageBytes();
    EXPECT_EQ(Slice(image, 0x3000, 0x800), Slice(data, 0, 0x800));
    EXPECT_TRUE(std::all_of(image.begin() + 0x3800, image.begin() + 0x4000, [](uint8_t b) { return b == 0xFF; }));
    // A range past the layout is refused as on the parallel flash.
    run = board.Run({"R", "-f", "x.bin", "-s", "0x3FFF00", "-l", "0x200"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("End Address TOO Large !"), std::string::npos) << run.out;
    EXPECT_EQ(board.Faults(), "");
}

TEST_F(SpiCommands, IdentifyPrintsASectionThatProgramsTheChip) {
    DemoBoard board("spi-identify", "spi-demo.fcd");
    board.Remove("Flash", "Block");
    board.Remove("Flash", "Quad");
    board.Set("Flash", "Block", "10000,1");  // wrong on purpose: I names the difference
    RunResult run = board.Run({"I"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("JEDEC ID: manufacturer 0xEF, memory type 0x40, capacity 0x16"), std::string::npos);
    EXPECT_NE(run.out.find("Block: the FCD file says 10000,1, the chip says 1000,1024"), std::string::npos) << run.out;
    const std::string section = From(run.out, "[Flash]");
    ASSERT_NE(section.find("Quad=1\n"), std::string::npos) << run.out;
    // The printed section in place of the file's [Flash]: A -v programs and verifies the chip.
    for (const char* key : {"Type", "SCK", "MOSI", "MISO", "CS", "WP", "HOLD", "Block"}) board.Remove("Flash", key);
    const size_t end = section.find("\n\n");
    const std::string lines = section.substr(std::string("[Flash]\n").size(), end - std::string("[Flash]\n").size());
    for (size_t at = 0; at < lines.size();) {
        const size_t next = lines.find('\n', at);
        const std::string line = lines.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) board.Set("Flash", line.substr(0, eq), line.substr(eq + 1));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    const std::vector<uint8_t> data = PatternBytes(0x1800, 5);
    ASSERT_TRUE(WriteBytes(board.File("data.bin"), data));
    run = board.Run({"A", "-v", "-f", "data.bin", "-s", "0x10000"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Slice(board.ImageBytes(), 0x10000, data.size()), data);
    EXPECT_EQ(board.Faults(), "");
}

TEST_F(SpiCommands, ThroughTheEmulatedFtdiAdapter) {
    DemoBoard board("spi-ftdi", "spi-demo.fcd");
    board.Set("Cable", "Driver", "ftdi-sim");
    board.Set("Cable", "Frequency", "30000000");
    const std::vector<uint8_t> data = PatternBytes(0x1100, 6);
    ASSERT_TRUE(WriteBytes(board.File("data.bin"), data));
    RunResult run = board.Run({"A", "-v", "-f", "data.bin", "-s", "0x1000"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Slice(board.ImageBytes(), 0x1000, data.size()), data);
    run = board.Run({"R", "-f", "back.bin", "-s", "0x1000", "-l", std::to_string(data.size())});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ReadBytes(board.File("back.bin")), data);
    EXPECT_EQ(board.Faults(), "");
}

TEST_F(SpiCommands, AChipAboveSixteenMiB) {
    for (const char* opcodes : {"1", "0"}) {
        DemoBoard board(std::string("spi-large-") + opcodes, "spi-demo.fcd");
        board.Set("Simulator", "Size", "2000000");
        board.Set("Simulator", "FourByteOpcodes", opcodes);
        board.Set("Flash", "Block", "1000,8192");
        const std::vector<uint8_t> data = PatternBytes(0x1000, 9);
        ASSERT_TRUE(WriteBytes(board.File("data.bin"), data));
        // Across the 16 MiB line.
        RunResult run = board.Run({"A", "-v", "-f", "data.bin", "-s", "0xFFF800"});
        ASSERT_EQ(run.status, 0) << run.out;
        const std::vector<uint8_t> image = board.ImageBytes();
        ASSERT_EQ(image.size(), 32u << 20);
        EXPECT_EQ(Slice(image, 0xFFF800, data.size()), data) << "4-byte opcodes " << opcodes;
        EXPECT_EQ(image[0x7FF800], 0xFF) << "nothing 16 MiB lower";
        EXPECT_EQ(board.Faults(), "");
    }
}

TEST_F(SpiCommands, KeysThatDoNotApplyAreRefusedByName) {
    const struct {
        const char* key;
        const char* value;
        const char* message;
    } cases[] = {
        {"AddrWidth", "20", "Key Not For A Serial Flash ! - AddrWidth"},
        {"WriteCmd", "555,AA", "Key Not For A Serial Flash ! - WriteCmd"},
        {"RD", "54", "Key Not For A Serial Flash ! - RD"},
        {"Quad", "2", "Bad Flash Quad ! - Quad=2: 0 or 1"},
        {"Block", "800,2048", "Bad Flash Block ! - Block=800,2048"},
        {"Type", "serial", "Bad Flash Type ! - Type=serial: parallel or spi"},
        {"SCK", "", "NO Flash SCK Map ! - SCK"},
        {"MISO", "999", "Serial Flash Pin ERROR ! - serial flash line MISO names pin 999, which the device lacks"},
    };
    for (const auto& c : cases) {
        DemoBoard board("spi-keys", "spi-demo.fcd");
        if (*c.value == 0)
            board.Remove("Flash", c.key);
        else
            board.Set("Flash", c.key, c.value);
        const RunResult run = board.Run({"T"});
        EXPECT_EQ(run.status, 1) << c.key;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.key << ": " << run.out;
    }
}

TEST_F(SpiCommands, ARecordingCableIsRefused) {
    DemoBoard board("spi-svf", "spi-demo.fcd");
    board.Set("Cable", "Driver", "svf");
    board.Set("Cable", "File", board.File("out.svf"));
    ASSERT_TRUE(WriteBytes(board.File("x.bin"), PatternBytes(256, 1)));
    for (const char* command : {"W", "E"}) {
        const RunResult run = board.Run({command, "-f", "x.bin", "-l", "256"});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_NE(run.out.find("Serial Flash Not Recordable !"), std::string::npos) << run.out;
    }
}

}  // namespace
