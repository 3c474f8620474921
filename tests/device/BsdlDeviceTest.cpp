// Device operations outside the reader: clearing, the boundary vectors, safe values, the
// listing and the ID check.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>
#include <cstdio>
#include <memory>

#include "base/Console.h"
#include "app/RunOptions.h"
#include "device/BsdlDevice.h"

namespace {

// Ends a capture begun with CaptureStdout, so the two must be paired. The flush pushes text still
// in the C buffer into the capture before it is read.
std::string Captured() {
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

TEST(BsdlDevice, ConstructedEmpty) {
    auto device = std::make_unique<BsdlDevice>();
    EXPECT_EQ(device->PinCount(), 0);
    EXPECT_TRUE(device->groups.empty());
    EXPECT_EQ(device->boundaryLength + device->instructionLength, 0);
    EXPECT_EQ(device->idMask, 0u);
    EXPECT_TRUE(device->DriveBits().empty());
    EXPECT_TRUE(device->CaptureBits().empty());
    EXPECT_TRUE(device->safeValues.empty());
}

TEST(BsdlDevice, ClearForgetsEverythingAFileGave) {
    auto device = std::make_unique<BsdlDevice>();
    // Fields are given values unlike those of a new device, so that the checks after Clear can
    // tell a reset from a field that was never touched.
    device->AddPin(BsdlPin("P"));
    device->groups.emplace_back("G", 0, 1, 3);
    device->SetBoundaryLength(9);
    device->instructionLength = 4;
    device->idMask = 0xF;
    device->entityName = "E";
    device->Clear();
    EXPECT_EQ(device->PinCount(), 0);
    EXPECT_TRUE(device->groups.empty());
    EXPECT_EQ(device->boundaryLength + device->instructionLength, 0);
    EXPECT_TRUE(device->DriveBits().empty());
    EXPECT_EQ(device->idMask, 0u);
    EXPECT_EQ(device->entityName, "");
}

TEST(BsdlDevice, BoundaryVectorsFollowTheLength) {
    auto device = std::make_unique<BsdlDevice>();
    // One device goes through all lengths in turn, growing and shrinking. A length of -5 is
    // clamped to 0 and kMaxCells + 1 to kMaxCells.
    for (int length : {3, 0, 20000, -5, BsdlDevice::kMaxCells + 1}) {
        SCOPED_TRACE(length);
        // Leaves sevens in the vector so that old content would show: a plain resize to 3 would
        // give 7, 7, 0, while three zeros are required.
        device->DriveBits().assign(2, 7);
        device->SetBoundaryLength(length);
        const auto cells = static_cast<size_t>(std::clamp(length, 0, BsdlDevice::kMaxCells));
        EXPECT_EQ(device->boundaryLength, static_cast<int>(cells));
        EXPECT_EQ(device->DriveBits(), std::vector<int>(cells, 0));
        EXPECT_EQ(device->CaptureBits(), std::vector<int>(cells, 0));
        EXPECT_EQ(device->safeValues, std::vector<int>(cells, 0));
    }
}

TEST(BsdlDevice, LoadSafeValuesCopiesTheDeviceCells) {
    auto device = std::make_unique<BsdlDevice>();
    EXPECT_EQ(device->LoadSafeValues(), 0);  // no cells: nothing copied
    device->SetBoundaryLength(3);
    // Seven is no safe value, so a cell that was not copied would stand out.
    device->DriveBits().assign(3, 7);
    device->safeValues = {1, 0, 1};  // "1", "0", "X"
    EXPECT_EQ(device->LoadSafeValues(), 0);
    EXPECT_EQ(device->DriveBits(), (std::vector<int>{1, 0, 1}));
    // A safe-value table that does not match the vectors never writes past them.
    device->safeValues = {0, 0, 0, 0, 0};
    // With five safe values for three cells, the copy stops at the shorter vector; the drive
    // vector keeps its size and the call still returns 0.
    EXPECT_EQ(device->LoadSafeValues(), 0);
    EXPECT_EQ(device->DriveBits(), (std::vector<int>{0, 0, 0}));
}

TEST(BsdlDevice, PinsWorkOnTheDeviceVectorsAfterTheTableGrows) {
    auto device = std::make_unique<BsdlDevice>();
    device->SetBoundaryLength(4);
    BsdlPin first("A");
    first.outputCell = 1;
    first.inputCell = 2;
    device->AddPin(first);
    // Adding this many pins can move the table in memory. The reference to pin 0 is therefore
    // taken after the loop, and the pin must still reach the device's vectors through cells 1 and
    // 2.
    for (int i = 0; i < 100; ++i) device->AddPin(BsdlPin("N" + std::to_string(i)));
    BsdlPin& pin = device->pins[0];
    pin.DriveOutput(1);
    EXPECT_EQ(device->DriveBits(), (std::vector<int>{0, 1, 0, 0}));
    device->CaptureBits()[2] = 0x10;
    // The captured value comes back as stored, 0x10, and is not reduced to 0 or 1.
    EXPECT_EQ(pin.ReadInput(), 0x10);
    EXPECT_EQ(pin.error, 0);
    // A pin replaced in place is bound again by BindPins.
    device->pins[1] = BsdlPin("B");
    device->pins[1].outputCell = 3;
    // The new pin has a cell number but no link to the device's vectors yet, so driving it sets
    // error to 1.
    device->pins[1].DriveOutput(1);
    EXPECT_EQ(device->pins[1].error, 1);
    // Reset by hand, so that the check at the end speaks for the call after BindPins alone.
    device->pins[1].error = 0;
    device->BindPins();
    device->pins[1].DriveOutput(1);
    EXPECT_EQ(device->DriveBits(), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(device->pins[1].error, 0);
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
    // Numbers print in hex without leading zeros: the ID 0x0ABC appears as 0xABC and the opcode 0
    // as 0x0. The text is compared exactly, tabs included.
    const std::string header =
        "Device name:E1\t\tDevice package:PK\n"
        "Devicd ID:0xABC\t\tDevice ID mask:0xFFFF\n"
        "Instruction length:6\n"
        "Instruction BYPASS:0x3F\n"
        "Instruction EXTEST:0x0\n"
        "Instruction IDCODE:0xFFFFFFFF\n"
        "Instruction SAMPLE:0x1\n";
    // The debug mode is shared state outside the device, so it is saved here and put back at the
    // end for the tests that follow.
    const bool debug = DebugMode();
    for (bool mode : {false, true}) {
        SetDebugMode(mode);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(device->Dump(), 0);
        EXPECT_EQ(Captured(), header + "Total 0 pins\n");
    }
    // Pin lines only in debug mode.
    device->AddPin(BsdlPin("LONGER_THAN_TWELVE"));
    // A type without a name of its own, to reach the fallback text in the pin line.
    device->pins[0].type = 9;
    device->pins[0].pinName = "AA12";
    SetDebugMode(false);
    ::testing::internal::CaptureStdout();
    device->Dump();
    EXPECT_EQ(Captured(), header + "Total 1 pins\n");
    SetDebugMode(true);
    ::testing::internal::CaptureStdout();
    device->Dump();
    // Names are padded to twelve characters but not cut, so the longer one pushes the rest of the
    // line to the right. Cells that were not assigned print as -1.
    EXPECT_EQ(Captured(),
              header + "Total 1 pins\n#  0\tLONGER_THAN_TWELVE AA12         UNKOWN       In: -1 Out: -1 Ctrl: -1\n");
    SetDebugMode(debug);
}

TEST(BsdlDevice, CheckIdCode) {
    // A mask of 0 means there is no ID to compare, and the result is 0 for any word. Otherwise
    // only bits in the mask count: 0xF0102007 under 0x0FFFFFFF equals 0x00102007 and passes. On
    // success the expected code is printed, on a mismatch also the word as read, with its unmasked
    // top digit.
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
        // The device is reused for all cases, so both code and mask are set each time; a mask left
        // from the case before would change the result.
        device->idCode = c.code;
        device->idMask = c.mask;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(device->CheckIdCode(c.read), c.result);
        EXPECT_EQ(Captured(), c.printed);
    }
}

}  // namespace
