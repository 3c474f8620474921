// OpenOCD, an established JTAG client, against bsrflash-sim: it finds the demo device by its own
// chain scan and reads the same boundary-register sample as the tool's cable does in-process.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "SimServerProcess.h"
#include "support/BitBangRig.h"
#include "bsdl/ReadBsdlFile.h"
#include "device/BsdlDevice.h"
#include "platform/Pause.h"
#include "sim/SimPortIo.h"
#include "support/RunBinary.h"

#ifndef BSRFLASH_SIM_BINARY
#define BSRFLASH_SIM_BINARY ""
#endif

namespace {

const std::string kExamples = std::string(BSRFLASH_SOURCE_DIR) + "/examples";
const std::string kProbe = std::string(BSRFLASH_SHARED_DIR) + "/openocd/rbb-probe.cfg";

// Gives "0x" and eight lower-case digits, as in 0x0b5a7001: ten characters and the terminator, so
// 16 bytes suffice. The padding matters because the text is searched for literally in OpenOCD's
// output.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// Runs `body` with the working directory set to `dir` (the BSDL reader and the simulated board
// keep their files in the working directory).
template <typename Body>
void InDirectory(const std::string& dir, Body body) {
    // The working directory belongs to the whole process, so it is put back afterwards. An ASSERT
    // in `body` returns from `body` alone and still gets here.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    body();
    std::filesystem::current_path(before);
}

// What the demo device is, read by the project's own BSDL reader.
struct DemoDevice {
    // The test fills this struct by position, so a change in the order of the fields must be
    // repeated there.
    int irLength = 0;
    uint32_t idCode = 0;
    uint32_t sampleOpcode = 0;
    int boundaryLength = 0;
    uint32_t idcodeOpcode = 0;
};

// The boundary register under SAMPLE, as the tool's cable reads it from the in-process board:
// cell 0 first.
std::vector<int> SampleInProcess(const std::string& fcd, const DemoDevice& device) {
    CableConfig config;
    config.driver = CableDriver::Sim;
    config.fcdPath = fcd;
    BitBangRig cable;
    cable.SetPortIo(std::make_unique<SimPortIo>(config));
    std::vector<int> capture(static_cast<size_t>(device.boundaryLength), -1);
    std::vector<int> drive(capture.size(), 0);
    // Keeps what the cable prints out of the test's output.
    testing::internal::CaptureStdout();
    if (cable.Open(0) == 0) {
        // The order matters: the reset gives the TAP a known state, then SAMPLE has to be in the
        // instruction register, because a data scan reads whichever register the current
        // instruction selects.
        cable.PulseTrst();
        cable.ResetTap();
        cable.ScanIr(device.irLength, device.sampleOpcode);
        cable.ScanDr(device.boundaryLength, drive.data(), capture.data());
        cable.Release();
        cable.Close();
    }
    // Text still buffered by stdio has to land in the capture before it ends, or it would show up
    // later.
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    // Done while `cable`, which was handed the port, still exists, so that no pause port outlives
    // this function.
    SetPausePort(nullptr);
    // Levels become plain 0 or 1 to compare equal with BitsOfHex; a cell still at its -1 fill
    // counts as 1.
    for (int& level : capture) level = level != 0 ? 1 : 0;
    return capture;
}

// OpenOCD's drscan value (hexadecimal, most significant digit first) as bits, cell 0 first.
std::vector<int> BitsOfHex(const std::string& hex, int count) {
    // Walks the digits from the last one, low bit first. "1A" with count 6 gives 0,1,0,1 from A,
    // then 1,0 from 1. Fewer digits than `count` needs give a shorter vector, which then differs
    // from the expected sample.
    std::vector<int> bits;
    for (auto digit = hex.rbegin(); digit != hex.rend() && static_cast<int>(bits.size()) < count; ++digit) {
        const int value = std::stoi(std::string(1, *digit), nullptr, 16);
        for (int b = 0; b < 4 && static_cast<int>(bits.size()) < count; ++b) bits.push_back((value >> b) & 1);
    }
    return bits;
}

TEST(OpenOcdInterop, FindsTheDemoDeviceAndSamplesTheBoardsPins) {
    const std::string openocd = FindInPath("openocd");
    const std::string timeoutPath = FindInPath("timeout");
    if (openocd.empty() || timeoutPath.empty()) GTEST_SKIP() << "openocd (or timeout) not installed";
    if (!std::filesystem::exists(kProbe)) GTEST_SKIP() << "no OpenOCD probe configuration";
    if (!std::filesystem::exists(kExamples + "/demo.fcd") || !std::filesystem::exists(BSRFLASH_SIM_BINARY))
        GTEST_SKIP() << "no demo board or bsrflash-sim";

    ScratchDir dir("openocd-interop");
    std::string fcd = ReadTextFile(kExamples + "/demo.fcd");
    // The board file is written to the scratch directory, where a relative demo.bsd would not be
    // found.
    fcd = std::regex_replace(fcd, std::regex("Device=demo.bsd"), "Device=" + kExamples + "/demo.bsd");
    ASSERT_TRUE(WriteTextFile(dir.File("board.fcd"), fcd));

    DemoDevice device;
    std::vector<int> expectedSample;
    // Finishes before the server starts, so the two simulated boards do not work in the directory
    // at the same time.
    InDirectory(dir.path(), [&] {
        auto bsdl = std::make_unique<BsdlDevice>();
        ASSERT_EQ(ReadBsdlFile(kExamples + "/demo.bsd", *bsdl), 0);
        device = {bsdl->instructionLength, bsdl->idCode, bsdl->sampleOpcode, bsdl->boundaryLength,
                  bsdl->idcodeOpcode};
        expectedSample = SampleInProcess(dir.File("board.fcd"), device);
    });
    // A failed ASSERT inside the lambda leaves only the lambda; these checks end the test itself
    // when the device was not read.
    ASSERT_GT(device.boundaryLength, 0);
    ASSERT_NE(device.idCode, 0u);
    ASSERT_EQ(expectedSample.size(), static_cast<size_t>(device.boundaryLength));

    SimServerProcess server(BSRFLASH_SIM_BINARY, {"-p", "0", "board.fcd"}, dir.path());
    ASSERT_TRUE(server.Started()) << server.Output();
    const std::string port = std::to_string(server.Port());

    struct Case {
        const char* name;
        std::string variables;
        std::vector<std::string> expectedLines;
    } cases[] = {
        {"declared TAP",
         "set RBB_PORT " + port + "; set IRLEN " + std::to_string(device.irLength) + "; set EXPECTED " +
             Hex(device.idCode) + "; set IDCODE_OP " + std::to_string(device.idcodeOpcode) +
             "; set SAMPLE_OP " + std::to_string(device.sampleOpcode) + "; set BSR_LEN " +
             std::to_string(device.boundaryLength) + "; list",
         {"RBB-TAP dut.tap idcode=" + Hex(device.idCode), "RBB-IDCODE " + Hex(device.idCode)}},
        // No TAP declared: OpenOCD's autoprobe finds the device and its IR length by itself.
        {"autoprobe", "set RBB_PORT " + port + "; list",
         {"RBB-TAP auto0.tap idcode=" + Hex(device.idCode),
          "-irlen " + std::to_string(device.irLength) + " -expected-id " + Hex(device.idCode)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variables come before the probe configuration because OpenOCD handles its arguments
        // in order. `timeout` ends a hanging OpenOCD after 60 seconds, which shows as a nonzero
        // status.
        const RunResult r = RunBinary(timeoutPath,
                                      {"60", openocd, "-c", c.variables, "-f", kProbe, "-c",
                                       "init; rbb_probe; shutdown"},
                                      dir.path());
        const std::string all = r.out + r.err;
        EXPECT_EQ(r.status, 0) << all;
        EXPECT_EQ(all.find("RBB-ERROR"), std::string::npos) << all;
        for (const std::string& line : c.expectedLines)
            EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
        std::smatch sample;
        if (std::regex_search(all, sample, std::regex("RBB-SAMPLE ([0-9a-fA-F]+)"))) {
            EXPECT_EQ(BitsOfHex(sample[1].str(), device.boundaryLength), expectedSample);
        } else {
            // Only the autoprobe case, which passes no SAMPLE opcode or register length, may go
            // without a sample; if it prints one, that is compared too.
            EXPECT_EQ(std::string(c.name), "autoprobe") << "no SAMPLE scan in\n" << all;
        }
    }
    // One server has served both cases in turn; it is stopped before its log is read.
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    // The board noticed nothing wrong in OpenOCD's traffic.
    const std::string log = ReadTextFile(dir.File("sim-board.log"));
    // The leading space keeps "10 faults" from passing as "0 faults". An empty log passes as well.
    EXPECT_TRUE(log.empty() || log.find(" 0 faults") != std::string::npos) << log;
}

}  // namespace
