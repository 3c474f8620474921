// Pin operations on the entries of their cells, and the sticky pin error.
#include <gtest/gtest.h>

#include <vector>

#include "device/BsdlPin.h"

namespace {

TEST(BsdlPin, ConstructedWithoutCells) {
    BsdlPin pin("D7");
    EXPECT_EQ(pin.portName, "D7");
    EXPECT_EQ(pin.pinName, "");
    EXPECT_EQ(pin.controlCell, -1);
    EXPECT_EQ(pin.outputCell, -1);
    EXPECT_EQ(pin.inputCell, -1);
    // OR-ing the four ints gives 0 just when every one of them is 0, so one check covers them.
    EXPECT_EQ(pin.assigned | pin.error | pin.type | pin.enableValue, 0);
    EXPECT_FALSE(pin.IsBound());
    EXPECT_FALSE(pin.HasInput() || pin.HasOutput() || pin.HasControl());
}

TEST(BsdlPin, MissingCells) {
    BsdlPin pin;
    EXPECT_EQ(pin.ReadInput(), 0);
    EXPECT_EQ(pin.error, 1);
    // The error flag stays set until it is cleared by hand; without this reset the next check
    // would pass on ReadInput's error.
    pin.error = 0;
    pin.DriveOutput(1);
    EXPECT_EQ(pin.error, 1);
    pin.error = 0;
    // A missing control cell is no error, unlike a missing input or output cell.
    pin.SetOutputEnable(1);
    pin.SetOutputEnable(0);
    EXPECT_EQ(pin.error, 0);
}

TEST(BsdlPin, CellsWithoutVectorsCountAsMissing) {
    BsdlPin pin;
    // Cell numbers are set but Bind is not called, so a valid index alone must not lead to an
    // access.
    pin.inputCell = 0;
    pin.outputCell = 0;
    pin.controlCell = 0;
    EXPECT_EQ(pin.ReadInput(), 0);
    EXPECT_EQ(pin.error, 1);
    pin.error = 0;
    pin.DriveOutput(1);
    EXPECT_EQ(pin.error, 1);
    pin.error = 0;
    pin.SetOutputEnable(1);
    EXPECT_EQ(pin.error, 0);
}

TEST(BsdlPin, ReadsAndDrivesItsEntries) {
    std::vector<int> capture{0, 0, 0x10, 0};
    std::vector<int> drive(4, 0);
    BsdlPin pin("IO");
    pin.Bind(&drive, &capture);
    pin.inputCell = 2;
    pin.outputCell = 1;
    EXPECT_NE(pin.ReadInput(), 0);
    // Changed after Bind: the pin has to read through the pointer, not from a copy.
    capture[2] = 0;
    EXPECT_EQ(pin.ReadInput(), 0);
    pin.DriveOutput(5);
    EXPECT_EQ(drive[1], 5);
    EXPECT_EQ(drive[0] | drive[2] | drive[3], 0);
    EXPECT_EQ(pin.error, 0);
}

TEST(BsdlPin, OutputEnableFollowsTheEnableValue) {
    struct Case {
        int enableValue, enable, written, error;
    };
    // Enable value 0 inverts the request and any nonzero enable counts as on: {0, 7} writes 0, {0,
    // 0} writes 1. Enable value -1 writes nothing, so the 9 stays and error is set.
    const Case cases[] = {
        {1, 1, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 7, 0, 0}, {0, 0, 1, 0}, {-1, 1, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enableValue * 10 + c.enable);
        std::vector<int> drive{9, 9};
        const std::vector<int> capture;
        BsdlPin pin;
        pin.Bind(&drive, &capture);
        pin.controlCell = 0;
        pin.enableValue = c.enableValue;
        pin.SetOutputEnable(c.enable);
        EXPECT_EQ(drive[0], c.written);
        EXPECT_EQ(drive[1], 9);
        EXPECT_EQ(pin.error, c.error);
    }
}

TEST(BsdlPin, TypeNames) {
    const char* names[] = {"PIN_NA", "PIN_IN", "PIN_OUT", "PIN_BUFFER", "PIN_INOUT", "PIN_LINKAGE",
                           "UNKOWN"};
    BsdlPin pin;
    // Code 6 here and -1 below lie just outside the named range 0 to 5 and share one fallback
    // text.
    for (int code = 0; code <= 6; ++code) {
        pin.type = code;
        EXPECT_STREQ(pin.TypeName(), names[code]);
    }
    pin.type = -1;
    EXPECT_STREQ(pin.TypeName(), "UNKOWN");
}

}  // namespace
