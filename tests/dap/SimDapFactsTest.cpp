// The emulated CMSIS-DAP probe against the protocol's packets, built by hand: DAP_Info answers
// with their length byte, DAP_Connect JTAG echoes port 2, an unknown command gives 0xFF, and
// DAP_JTAG_Sequence (info: cycles in bits 0-5, TMS bit 6, capture bit 7; TDI bytes after) reads
// the demo device's IDCODE, its captured TDO after the status byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/LoadSimBoard.h"
#include "sim/SimDapTransport.h"
#include "support/DemoBoard.h"

namespace {

std::vector<uint8_t> Ask(SimDapTransport& dap, std::vector<uint8_t> packet) {
    EXPECT_EQ(dap.Write(packet.data(), packet.size()), static_cast<int>(packet.size()));
    std::vector<uint8_t> answer(1024);
    const int got = dap.Read(answer.data(), answer.size(), 100);
    answer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return answer;
}

TEST(SimDapFacts, InfoConnectAndIdcodeFromHandBuiltPackets) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    DemoBoard demo("simdap-facts");
    std::unique_ptr<SimBoard> board;
    std::string image, log, reason;
    ASSERT_EQ(LoadSimBoard(demo.Fcd(), board, image, log, reason), 0) << reason;
    SimDapTransport dap(std::move(board), SimDapOptions{});
    std::vector<DapProbeInfo> probes;
    ASSERT_EQ(dap.List(0, 0, probes), 0);
    ASSERT_EQ(probes.size(), 1u);
    ASSERT_EQ(dap.Open(0), 0);

    EXPECT_EQ(Ask(dap, {0x00, 0xFF}), (std::vector<uint8_t>{0x00, 0x02, 0x00, 0x02}));  // 512 bytes
    EXPECT_EQ(Ask(dap, {0x00, 0xFE}), (std::vector<uint8_t>{0x00, 0x01, 0x08}));
    EXPECT_EQ(Ask(dap, {0x00, 0xF0}), (std::vector<uint8_t>{0x00, 0x01, 0x03}));        // SWD and JTAG
    EXPECT_EQ(Ask(dap, {0x7E}), (std::vector<uint8_t>{0xFF}));
    // A sequence before DAP_Connect is an error.
    EXPECT_EQ(Ask(dap, {0x14, 0x01, 0x05, 0x00}), (std::vector<uint8_t>{0x14, 0xFF}));
    EXPECT_EQ(Ask(dap, {0x02, 0x02}), (std::vector<uint8_t>{0x02, 0x02}));
    EXPECT_EQ(Ask(dap, {0x11, 0x80, 0x96, 0x98, 0x00}), (std::vector<uint8_t>{0x11, 0x00}));  // 10 MHz
    EXPECT_EQ(dap.Probe()->ClockHz(), 10000000u);

    // TMS high 5 cycles (Test-Logic-Reset); low 1, high 1, low 2 (to Shift-DR); 31 captured with
    // TMS low; the last captured with TMS high (Exit1-DR).
    const std::vector<uint8_t> answer =
        Ask(dap, {0x14, 0x06, 0x45, 0x00, 0x01, 0x00, 0x41, 0x00, 0x02, 0x00, 0x9F, 0x00, 0x00, 0x00, 0x00, 0xC1, 0x00});
    ASSERT_EQ(answer.size(), 7u);
    EXPECT_EQ(answer[0], 0x14);
    EXPECT_EQ(answer[1], 0x00);
    const uint32_t low31 = answer[2] | answer[3] << 8 | answer[4] << 16 | static_cast<uint32_t>(answer[5]) << 24;
    EXPECT_EQ(low31 | static_cast<uint32_t>(answer[6] & 1u) << 31, 0x1B6011ABu);
    EXPECT_EQ(dap.Probe()->Faults().size(), 1u);  // the sequence before DAP_Connect
}

}  // namespace
