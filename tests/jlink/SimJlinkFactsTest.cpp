// The emulated J-Link against libjaylink's contract, with vectors built by hand: TMS/TDI packed
// LSB first, TDO bit i the level sampled on cycle i. The demo device's IDCODE comes out of a
// Test-Logic-Reset, Shift-DR walk; a vector in the wrong command version or before JTAG is
// selected is refused and noted.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/JaylinkApi.h"
#include "sim/LoadSimBoard.h"
#include "sim/SimJaylinkApi.h"
#include "support/DemoBoard.h"

namespace {

std::unique_ptr<SimBoard> Demo(DemoBoard& demo) {
    std::unique_ptr<SimBoard> board;
    std::string image, log, reason;
    EXPECT_EQ(LoadSimBoard(demo.Fcd(), board, image, log, reason), 0) << reason;
    return board;
}

// TMS 1 x5 (Test-Logic-Reset), 0 1 0 0 (Run-Test/Idle, Select-DR, Capture-DR, Shift-DR), then 32
// shifts with TMS high on the last: 41 cycles.
void IdcodeVectors(std::vector<uint8_t>& tms, std::vector<uint8_t>& tdi) {
    std::vector<int> levels = {1, 1, 1, 1, 1, 0, 1, 0, 0};
    for (int i = 0; i < 32; ++i) levels.push_back(i == 31 ? 1 : 0);
    tms.assign((levels.size() + 7) / 8, 0);
    tdi.assign(tms.size(), 0);
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i]) tms[i / 8] = static_cast<uint8_t>(tms[i / 8] | (1u << (i % 8)));
}

TEST(SimJlinkFacts, IdcodeThroughHandBuiltVectors) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    DemoBoard demo("simjlink-facts");
    SimJaylinkApi api(Demo(demo), SimJlinkOptions{});
    std::vector<JaylinkDeviceInfo> devices;
    ASSERT_EQ(api.Init(), 0);
    ASSERT_EQ(api.Scan(devices), 0);
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_EQ(api.Open(0), 0);
    uint8_t caps[JaylinkApi::kExtCapsSize] = {};
    ASSERT_EQ(api.GetCaps(caps), 0);
    EXPECT_TRUE(caps[JaylinkApi::kCapSelectTif / 8] & (1u << (JaylinkApi::kCapSelectTif % 8)));

    std::vector<uint8_t> tms, tdi;
    IdcodeVectors(tms, tdi);
    std::vector<uint8_t> tdo(tms.size(), 0);
    // Not yet selected, no speed: refused.
    EXPECT_NE(api.JtagIo(tms.data(), tdi.data(), tdo.data(), 41, JaylinkApi::kJtagVersion3), 0);
    ASSERT_EQ(api.SelectInterface(JaylinkApi::kTifJtag), 0);
    ASSERT_EQ(api.SetSpeed(12000), 0);
    // Hardware version 9 takes command version 3 only.
    EXPECT_NE(api.JtagIo(tms.data(), tdi.data(), tdo.data(), 41, JaylinkApi::kJtagVersion2), 0);
    ASSERT_EQ(api.JtagIo(tms.data(), tdi.data(), tdo.data(), 41, JaylinkApi::kJtagVersion3), 0);
    uint32_t id = 0;
    for (int i = 0; i < 32; ++i) id |= static_cast<uint32_t>((tdo[(9 + i) / 8] >> ((9 + i) % 8)) & 1u) << i;
    EXPECT_EQ(id, 0x1B6011ABu);
    EXPECT_EQ(api.Probe()->ClockHz(), 12000000u);
    EXPECT_EQ(api.Probe()->Faults().size(), 3u);  // not selected and no speed; the wrong version
}

}  // namespace
