// Device operations outside the reader: joining a chain, safe values, the listing and the ID
// check.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "base/Console.h"
#include "app/RunOptions.h"
#include "device/BsdlDevice.h"

namespace {

std::string Captured() {
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

TEST(BsdlDevice, ConstructedEmpty) {
    auto device = std::make_unique<BsdlDevice>();
    EXPECT_EQ(device->pinCount + device->groupCount + device->parseError, 0);
    EXPECT_EQ(device->boundaryLength + device->instructionLength, 0);
    EXPECT_EQ(device->idMask, 0u);
    EXPECT_EQ(device->captureSlice, nullptr);
    EXPECT_EQ(device->driveSlice, nullptr);
    EXPECT_EQ(device->tokenStream, nullptr);
    EXPECT_EQ(device->pins[1023].inputCell, -1);
    EXPECT_EQ(device->groups[127].name, "");
}

TEST(BsdlDevice, LinkToChainClearsTheCountsAndKeepsTheRest) {
    auto device = std::make_unique<BsdlDevice>();
    std::array<int, 16> capture{}, drive{};
    device->pinCount = 3;
    device->groupCount = 2;
    device->parseError = -1;
    device->boundaryLength = 9;
    device->instructionLength = 4;
    device->idMask = 0xF;
    device->entityName = "E";
    device->LinkToChain(capture.data(), drive.data(), 4, 12);
    EXPECT_EQ(device->captureSlice, capture.data() + 4);
    EXPECT_EQ(device->driveSlice, drive.data() + 4);
    EXPECT_EQ(device->pinCount + device->groupCount + device->parseError, 0);
    EXPECT_EQ(device->boundaryLength + device->instructionLength, 0);
    EXPECT_EQ(device->idMask, 0xFu);
    EXPECT_EQ(device->entityName, "E");
    EXPECT_EQ(device->sliceRoom, 12);
}

TEST(BsdlDevice, LoadSafeValuesCopiesTheDeviceCellsOnly) {
    auto device = std::make_unique<BsdlDevice>();
    EXPECT_EQ(device->LoadSafeValues(), 1);  // not on a chain
    std::array<int, 16> capture{}, drive{};
    drive.fill(7);
    device->LinkToChain(capture.data(), drive.data(), 2, 14);
    EXPECT_EQ(device->LoadSafeValues(), 0);  // no cells: nothing copied
    EXPECT_EQ(drive[2], 7);
    device->safeValues[0] = 1;  // "1"
    device->safeValues[1] = 0;  // "0"
    device->safeValues[2] = 1;  // "X"
    device->safeValues[3] = 1;  // past the boundary length
    device->boundaryLength = 3;
    EXPECT_EQ(device->LoadSafeValues(), 0);
    const std::array<int, 16> expected{7, 7, 1, 0, 1, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(drive, expected);
    // A length beyond the chain room is never copied past it.
    device->boundaryLength = 2048;
    device->sliceRoom = 4;
    EXPECT_EQ(device->LoadSafeValues(), 0);
    EXPECT_EQ(drive[6], 7);
}

TEST(BsdlDevice, DumpWithoutPins) {
    auto device = std::make_unique<BsdlDevice>();
    device->entityName = "E1";
    device->packageName = "PK";
    device->idCode = 0x0ABC;
    device->idMask = 0xFFFF;
    device->instructionLength = 6;
    device->bypassOpcode = 0x3F;
    device->extestOpcode = 0;
    device->idcodeOpcode = 0xFFFFFFFF;
    device->sampleOpcode = 1;
    const std::string header =
        "Device name:E1\t\tDevice package:PK\n"
        "Devicd ID:0xABC\t\tDevice ID mask:0xFFFF\n"
        "Instruction length:6\n"
        "Instruction BYPASS:0x3F\n"
        "Instruction EXTEST:0x0\n"
        "Instruction IDCODE:0xFFFFFFFF\n"
        "Instruction SAMPLE:0x1\n";
    const bool debug = DebugMode();
    for (bool mode : {false, true}) {
        SetDebugMode(mode);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(device->Dump(), 0);
        EXPECT_EQ(Captured(), header + "Total 0 pins\n");
    }
    // Pin lines only in debug mode.
    device->pinCount = 1;
    device->pins[0] = BsdlPin("LONGER_THAN_TWELVE");
    device->pins[0].type = 9;
    SetDebugMode(false);
    ::testing::internal::CaptureStdout();
    device->Dump();
    EXPECT_EQ(Captured(), header + "Total 1 pins\n");
    SetDebugMode(true);
    ::testing::internal::CaptureStdout();
    device->Dump();
    EXPECT_EQ(Captured(),
              header + "Total 1 pins\n#  0\tLONGER_THAN_TWELVE UNKOWN       In: -1 Out: -1 Ctrl: -1\n");
    SetDebugMode(debug);
}

TEST(BsdlDevice, CheckIdCode) {
    struct Case {
        uint32_t code, mask, read;
        int result;
        const char* printed;
    };
    const Case cases[] = {
        {0, 0, 0x12345678, 0, "NO ID code available\n"},
        {0x30102007, 0xFFFFFFFF, 0x30102007, 0, "ID Code Correct 0x30102007\n\r\a"},
        {0x00102007, 0x0FFFFFFF, 0xF0102007, 0, "ID Code Correct 0x00102007\n\r\a"},
        {0x00102007, 0x0FFFFFFF, 0xF0102006, 1,
         "ID CODE ERROR (0xF0102006) Should Be 0x00102007\n\r\a"},
        {0x0000001D, 0xFFFFFFFF, 0xFFFFFFFF, 1,
         "ID CODE ERROR (0xFFFFFFFF) Should Be 0x0000001D\n\r\a"},
    };
    auto device = std::make_unique<BsdlDevice>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        device->idCode = c.code;
        device->idMask = c.mask;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(device->CheckIdCode(c.read), c.result);
        EXPECT_EQ(Captured(), c.printed);
    }
}

}  // namespace
