// The line states of the parallel bus, seen in the chain's drive entries: which lines they
// enable, release and drive, and what they leave alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chain/ScanChain.h"
#include "flash/FlashPinMap.h"
#include "flash/ParallelNorBus.h"
#include "flash/ScanBus.h"
#include "setup/FlashConfig.h"

namespace {

constexpr int kUntouched = 7;  // drive entries start here, so an untouched cell shows

// A device made by hand: every flash line on a pin with an output and a control cell (data
// pins also an input cell), assigned through the map. Control cells differ in their enable
// value, so a test sees that the pin's own value is used.
class FlashBusTest : public ::testing::Test {
protected:
    void Wire(int addrWidth, int dataWidth) {
        chain = std::make_unique<ScanChain>();
        BsdlDevice& device = chain->device;
        int cell = 0;
        FlashConfig config;
        config.addrWidth = addrWidth;
        config.dataWidth = dataWidth;
        auto add = [&](const std::string& name, int type, int enableValue, bool input) {
            BsdlPin& pin = device.AddPin(BsdlPin(name));
            pin.pinName = name;
            pin.type = type;
            pin.enableValue = enableValue;
            if (input) pin.inputCell = cell++;
            pin.outputCell = cell++;
            pin.controlCell = cell++;
            return name;
        };
        for (int k = 0; k < addrWidth; ++k)
            config.addrPinNames[k] = add("A" + std::to_string(k), PIN_OUT, 0, false);
        for (int j = 0; j < 8 * dataWidth; ++j)
            config.dataPinNames[j] = add("D" + std::to_string(j), PIN_INOUT, 1, true);
        config.rdName = add("RD", PIN_OUT, 1, false);
        config.wrName = add("WR", PIN_OUT, 0, false);
        config.csName = add("CS", PIN_INOUT, 0, false);
        device.SetBoundaryLength(cell);
        chain->totalCells = cell;
        std::fill(chain->driveBits.begin(), chain->driveBits.end(), kUntouched);
        ::testing::internal::CaptureStdout();
        const int assigned = map.Assign(config, chain->device);
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(assigned, 0) << out;
        scanBus = std::make_unique<ScanBus>(*chain);
        bus = std::make_unique<ParallelNorBus>(*scanBus, map);
    }

    // "e1": driver enabled, driving 1; "r0": released, drive value 0; "?" for a cell untouched.
    std::string State(const BsdlPin* pin) const {
        std::string s;
        const int control = chain->driveBits[static_cast<size_t>(pin->controlCell)];
        s += control == kUntouched ? '?' : control == pin->enableValue ? 'e' : 'r';
        const int out = chain->driveBits[static_cast<size_t>(pin->outputCell)];
        s += out == kUntouched ? '?' : static_cast<char>('0' + out);
        return s;
    }
    std::string Lines(int first, int count, bool data) const {
        std::string s;
        for (int i = first; i < first + count; ++i) {
            if (!s.empty()) s += ' ';
            s += State(data ? map.dataPins[static_cast<size_t>(i)] : map.addrPins[static_cast<size_t>(i)]);
        }
        return s;
    }
    std::string Strobes() const {
        return "WR " + State(map.wrPin) + " RD " + State(map.rdPin) + " CS " + State(map.csPin);
    }

    std::unique_ptr<ScanChain> chain;
    FlashPinMap map;
    std::unique_ptr<ScanBus> scanBus;
    std::unique_ptr<ParallelNorBus> bus;
};

TEST_F(FlashBusTest, SetAddressDrivesTheLowAddressBitsOnly) {
    Wire(4, 1);
    for (uint32_t address : {0x5u, 0x15u, 0xFFFFFFF5u}) {
        bus->SetAddress(address);
        EXPECT_EQ(Lines(0, 4, false), "e1 e0 e1 e0") << std::hex << address;
    }
    bus->SetAddress(0xA);
    EXPECT_EQ(Lines(0, 4, false), "e0 e1 e0 e1");
    EXPECT_EQ(Lines(0, 8, true), "?? ?? ?? ?? ?? ?? ?? ??");  // data lines untouched
}

TEST_F(FlashBusTest, AddressWiderThanTheWordDrivesZeroAbove) {
    Wire(34, 1);
    bus->SetAddress(0x80000001u);
    EXPECT_EQ(Lines(0, 1, false), "e1");
    EXPECT_EQ(Lines(30, 4, false), "e0 e1 e0 e0");
}

TEST_F(FlashBusTest, DriveDataSetsOnlyTheDriveValues) {
    Wire(2, 2);
    const uint8_t word[2] = {0x01, 0x80};
    bus->DriveData(word);
    std::string expected = "?1";
    for (int j = 1; j < 15; ++j) expected += " ?0";
    expected += " ?1";
    EXPECT_EQ(Lines(0, 16, true), expected);
}

TEST_F(FlashBusTest, SampleDataReadsTheCapturedLines) {
    struct Case {
        int width;
        std::vector<int> high;  // data lines captured high
        std::vector<uint8_t> word;
    } cases[] = {
        {1, {7}, {0x80}},
        {1, {0, 2}, {0x05}},
        {2, {0, 15}, {0x01, 0x80}},
        {4, {8, 31}, {0x00, 0x01, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        Wire(2, c.width);
        for (int line : c.high)
            chain->captureBits[static_cast<size_t>(map.dataPins[static_cast<size_t>(line)]->inputCell)] = 0x10;
        uint8_t word[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        bus->SampleData(word);
        EXPECT_EQ(std::vector<uint8_t>(word, word + c.width), c.word) << c.width;
        for (int i = c.width; i < 4; ++i) EXPECT_EQ(word[i], 0xAA) << "byte " << i;
    }
}

TEST_F(FlashBusTest, SetupReadAndSetupWriteLeaveTheirLineStates) {
    Wire(4, 1);
    bus->SetBusIdle();
    EXPECT_EQ(Strobes(), "WR e1 RD e1 CS e1");
    EXPECT_EQ(Lines(0, 4, false), "?? ?? ?? ??");

    bus->SetupRead(0x6);
    EXPECT_EQ(Strobes(), "WR e1 RD e0 CS e0");
    EXPECT_EQ(Lines(0, 4, false), "e0 e1 e1 e0");
    EXPECT_EQ(Lines(0, 8, true), "r? r? r? r? r? r? r? r?");

    bus->SetBusIdle();
    bus->SetupWrite();
    EXPECT_EQ(Strobes(), "WR e1 RD e1 CS e0");
    EXPECT_EQ(Lines(0, 4, false), "e0 e1 e1 e0");  // unchanged
    EXPECT_EQ(Lines(0, 8, true), "e? e? e? e? e? e? e? e?");
}

// A fresh bus: SetupWrite touches neither RD nor the address lines.
TEST_F(FlashBusTest, SetupWriteTouchesNeitherReadStrobeNorAddress) {
    Wire(4, 1);
    bus->SetupWrite();
    EXPECT_EQ(Strobes(), "WR e1 RD ?? CS e0");
    EXPECT_EQ(Lines(0, 4, false), "?? ?? ?? ??");
    std::fill(chain->driveBits.begin(), chain->driveBits.end(), kUntouched);
    bus->SetupRead(0);
    EXPECT_EQ(Strobes(), "WR ?? RD e0 CS e0");
}

}  // namespace
