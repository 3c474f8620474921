// The flash pin map: assigning pins to flash lines with every check, the listing, bit numbers
// of port names, the two bit-order conversions, and the line states the bus operations leave.
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "base/Console.h"
#include "support/ChainFixture.h"
#include "app/RunOptions.h"
#include "chain/ScanChain.h"
#include "flash/FlashPinMap.h"
#include "setup/FlashConfig.h"

namespace {

// The synthetic device's flash wiring: A0..A3 on P20..P23, D0..D7 on P10..P17, RD P32, WR P31,
// CS P30.
FlashConfig WiredConfig() {
    FlashConfig config;
    config.bsdlPath = "dev.bsd";
    config.addrWidth = 4;
    config.dataWidth = 1;
    for (int k = 0; k < 4; ++k) config.addrPinNames[k] = "P2" + std::to_string(k);
    for (int j = 0; j < 8; ++j) config.dataPinNames[j] = "P1" + std::to_string(j);
    config.rdName = "P32";
    config.wrName = "P31";
    config.csName = "P30";
    return config;
}

class AssignTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        WriteFile("dev.bsd", TestBsdl());
        FlashConfig config = WiredConfig();
        StartCapture();
        const int read = chain->SetupChain(config.bsdlPath);
        const std::string out = EndCapture();
        ASSERT_EQ(read, 0) << out;
    }
    int Assign(const FlashConfig& config) {
        StartCapture();
        const int result = map.Assign(config, chain->device);
        printed = EndCapture();
        return result;
    }
    BsdlPin* Pin(const char* name) { return chain->device.FindPin(name); }

    std::unique_ptr<ScanChain> chain = std::make_unique<ScanChain>();
    FlashPinMap map;
    std::string printed;
};

TEST_F(AssignTest, EveryLineFindsItsPinIgnoringLetterCase) {
    FlashConfig config = WiredConfig();
    config.addrPinNames[2] = "p22";
    config.csName = "p30";
    ASSERT_EQ(Assign(config), 0) << printed;
    EXPECT_EQ(printed, "\n[Setup Flash Pin Map]\n");
    EXPECT_EQ(map.addrWidth, 4);
    EXPECT_EQ(map.dataWidth, 1);
    EXPECT_EQ(map.addrPins[2], Pin("P22"));
    EXPECT_EQ(map.dataPins[7], Pin("P17"));
    EXPECT_EQ(map.rdPin, Pin("P32"));
    EXPECT_EQ(map.wrPin, Pin("P31"));
    EXPECT_EQ(map.csPin, Pin("P30"));
    EXPECT_EQ(map.csPin->portName, "NCS");
    for (const char* name : {"P20", "P23", "P10", "P17", "P30", "P31", "P32"})
        EXPECT_EQ(Pin(name)->assigned, 1) << name;
    EXPECT_EQ(Pin("P33")->assigned, 0);
}

// Lines are taken in the order address, data, RD, WR, CS; the first failed check ends it.
TEST_F(AssignTest, FirstFailedCheckPrintsItsMessage) {
    struct Case {
        const char* name;
        void (*change)(FlashConfig&);
        const char* message;
    } cases[] = {
        {"unknown address pin", [](FlashConfig& c) { c.addrPinNames[1] = "P99"; },
         "Miss Pin of Flash Address ! - A1=P99\n"},
        {"unknown data pin", [](FlashConfig& c) { c.dataPinNames[5] = "Q15"; },
         "Miss Pin of Flash Data ! - D5=Q15\n"},
        {"unknown RD pin", [](FlashConfig& c) { c.rdName = "P5"; }, "NO Pin of Flash RD ! - RD=P5\n"},
        {"unknown WR pin", [](FlashConfig& c) { c.wrName = "P311"; }, "NO Pin of Flash WR ! - WR=P311\n"},
        {"unknown CS pin", [](FlashConfig& c) { c.csName = "X"; }, "NO Flash CS Map Pin ! - CS=X\n"},
        {"address pin twice", [](FlashConfig& c) { c.addrPinNames[3] = "P21"; },
         "Address Pin Re-assigned ! - A3=P21\n"},
        {"data pin twice", [](FlashConfig& c) { c.dataPinNames[6] = "p12"; },
         "Data Pin Re-assigned ! - D6=p12\n"},
        {"data pin on an address pin", [](FlashConfig& c) { c.dataPinNames[0] = "P22"; },
         "Data Pin Re-assigned ! - D0=P22\n"},
        {"RD on a data pin", [](FlashConfig& c) { c.rdName = "P10"; },
         "RD Pin Re-assigned ! - RD=P10\n"},
        {"WR on address line 3", [](FlashConfig& c) { c.wrName = "P23"; },
         "WR Pin Re-assigned ! - WR=P23\n"},
        {"CS on RD", [](FlashConfig& c) { c.csName = "P32"; }, "CS Pin Re-assigned ! - CS=P32\n"},
        {"address pin of type in", [](FlashConfig& c) { c.addrPinNames[0] = "P33"; },
         "Address Pin Type ERROR ! - A0=P33: direction PIN_IN\n"},
        {"data pin of type out", [](FlashConfig& c) { c.dataPinNames[4] = "P33"; },
         "Data Pin Type ERROR ! - D4=P33: direction PIN_IN\n"},
        {"RD of type in", [](FlashConfig& c) { c.rdName = "P1"; },
         "RD Pin Type ERROR ! - RD=P1: direction PIN_IN\n"},
        {"WR of type in", [](FlashConfig& c) { c.wrName = "P33"; },
         "WR Pin Type ERROR ! - WR=P33: direction PIN_IN\n"},
        {"CS of type in", [](FlashConfig& c) { c.csName = "P33"; },
         "CS Pin Type ERROR ! - CS=P33: direction PIN_IN\n"},
        // TDO is an output port with no boundary cell: nothing could drive the line.
        {"address pin without cells", [](FlashConfig& c) { c.addrPinNames[2] = "P4"; },
         "Address Pin Type ERROR ! - A2=P4: no output cell\n"},
        {"WR without cells", [](FlashConfig& c) { c.wrName = "P4"; },
         "WR Pin Type ERROR ! - WR=P4: no output cell\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (BsdlPin& p : chain->device.pins) p.assigned = 0;
        map = FlashPinMap{};
        FlashConfig config = WiredConfig();
        c.change(config);
        EXPECT_EQ(Assign(config), 1);
        EXPECT_EQ(printed, std::string("\n[Setup Flash Pin Map]\n") + c.message);
    }
}

TEST_F(AssignTest, DataPinOfTypeOutFailsWhileAnAddressPinOfTypeOutPasses) {
    // Every address pin of the device is of type out; D2 named on one of them.
    FlashConfig config = WiredConfig();
    config.addrWidth = 3;
    config.dataPinNames[2] = "P23";
    EXPECT_EQ(Assign(config), 1);
    EXPECT_EQ(printed, "\n[Setup Flash Pin Map]\nData Pin Type ERROR ! - D2=P23: direction PIN_OUT\n");
    EXPECT_EQ(Pin("P23")->type, PIN_OUT);
    // The failing pin was taken before its type was checked; nothing after it was.
    EXPECT_EQ(Pin("P23")->assigned, 1);
    EXPECT_EQ(map.dataPins[2], Pin("P23"));
    EXPECT_EQ(Pin("P13")->assigned, 0);
    EXPECT_EQ(map.rdPin, nullptr);
}

TEST_F(AssignTest, DataPinMustBeAbleToDriveReadAndRelease) {
    // A data line needs an output cell, an input cell and a control cell; without one of them
    // the tool could not write, read, or let the flash drive the line.
    struct Case {
        const char* name;
        void (*strip)(BsdlPin&);
    } cases[] = {
        {"no input cell", [](BsdlPin& p) { p.inputCell = -1; }},
        {"no output cell", [](BsdlPin& p) { p.outputCell = -1; }},
        {"no control cell", [](BsdlPin& p) { p.controlCell = -1; }},
    };
    const std::string key = "D3";  // the line on P13
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (BsdlPin& p : chain->device.pins) p.assigned = 0;
        BsdlPin* pin = Pin("P13");
        const BsdlPin saved = *pin;
        c.strip(*pin);
        map = FlashPinMap{};
        EXPECT_EQ(Assign(WiredConfig()), 1);
        EXPECT_EQ(printed, "\n[Setup Flash Pin Map]\nData Pin Type ERROR ! - " + key + "=P13: " + c.name + "\n");
        *pin = saved;
    }
    for (BsdlPin& p : chain->device.pins) p.assigned = 0;
    map = FlashPinMap{};
    EXPECT_EQ(Assign(WiredConfig()), 0) << printed;
}

TEST_F(AssignTest, SamePinForAddressLineAndWrFailsOnlyAtWr) {
    FlashConfig config = WiredConfig();
    config.wrName = config.addrPinNames[3];
    EXPECT_EQ(Assign(config), 1);
    EXPECT_EQ(printed, "\n[Setup Flash Pin Map]\nWR Pin Re-assigned ! - WR=P23\n");
    EXPECT_EQ(map.rdPin, Pin("P32"));  // RD passed
    EXPECT_EQ(map.wrPin, Pin("P23"));
    EXPECT_EQ(map.csPin, nullptr);     // never reached
    EXPECT_EQ(Pin("P30")->assigned, 0);
}

// Widths the tables and a 4-byte bus word cannot take are refused before any pin is touched.
TEST_F(AssignTest, WidthsOutsideTheTablesAreRefused) {
    const std::pair<int, int> widths[] = {{65, 1}, {-1, 1}, {4, 0}, {4, 5}, {4, 8}, {4, -2}};
    for (auto [addr, data] : widths) {
        FlashConfig config = WiredConfig();
        config.addrWidth = addr;
        config.dataWidth = data;
        EXPECT_EQ(Assign(config), 1) << addr << " " << data;
        EXPECT_EQ(printed, "\n[Setup Flash Pin Map]\nFlash Width ERROR !\n");
        EXPECT_EQ(Pin("P20")->assigned, 0);
    }
}

TEST_F(AssignTest, DumpListsPortNamesOnlyInDebugMode) {
    ASSERT_EQ(Assign(WiredConfig()), 0) << printed;
    const bool debug = DebugMode();
    SetDebugMode(false);
    StartCapture();
    EXPECT_EQ(map.Dump(), 0);
    EXPECT_EQ(EndCapture(), "Flash data width: 1 Byte(s)\nFlash address width: 4 \n");
    SetDebugMode(true);
    StartCapture();
    map.Dump();
    const std::string listing = EndCapture();
    SetDebugMode(debug);
    EXPECT_EQ(listing,
              "Flash data width: 1 Byte(s)\nFlash address width: 4 \n"
              "Address pins map:\n"
              "ADDRESS0   BSDL pin name:A0\nADDRESS1   BSDL pin name:A1\n"
              "ADDRESS2   BSDL pin name:A2\nADDRESS3   BSDL pin name:A3\n"
              "Data pins map:\n"
              "DATA0   BSDL pin name:D0\nDATA1   BSDL pin name:D1\nDATA2   BSDL pin name:D2\n"
              "DATA3   BSDL pin name:D3\nDATA4   BSDL pin name:D4\nDATA5   BSDL pin name:D5\n"
              "DATA6   BSDL pin name:D6\nDATA7   BSDL pin name:D7\n"
              "Data bit order: by the numbers in the data port names\n");
}

TEST(PortBitNumber, TrailingDigitRun) {
    const std::pair<const char*, int> cases[] = {
        {"DATA7", 7}, {"D15", 15}, {"12", 12}, {"DQ", 0}, {"A0B3", 3}, {"", 0},
        {"IO_57", 57}, {"D007", 7}, {"D7x", 0}, {"x0000000000000000000000005", 5},
        {"D2147483647", INT_MAX}, {"D2147483648", INT_MAX}, {"D99999999999999999999", INT_MAX},
    };
    for (auto [name, number] : cases) EXPECT_EQ(FlashPinMap::PortBitNumber(name), number) << name;
    EXPECT_EQ(FlashPinMap::PortBitNumber(nullptr), 0);
}

// A map whose data pins carry only port names, for the conversions.
class ConversionTest : public ::testing::Test {
protected:
    void Wire(int width, const std::vector<std::string>& portNames) {
        map.dataWidth = width;
        pins.assign(portNames.size(), BsdlPin{});
        for (size_t j = 0; j < portNames.size(); ++j) {
            pins[j].portName = portNames[j];
            map.dataPins[j] = &pins[j];
        }
    }
    static std::vector<std::string> Names(const std::string& prefix, int first, int step,
                                          int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(first + i * step));
        return names;
    }
    static uint8_t Reverse(uint8_t b) {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
        return r;
    }

    FlashPinMap map;
    std::vector<BsdlPin> pins;
};

TEST_F(ConversionTest, ReversedPortNamesReverseEveryByte) {
    Wire(1, Names("D", 7, -1, 8));  // line 0 is D7, ..., line 7 is D0
    std::vector<uint8_t> data{0x01, 0x80, 0xF0, 0x35, 0x00, 0xFF};
    std::vector<uint8_t> bus = data;
    EXPECT_EQ(map.ToBusOrder(bus.data(), static_cast<int>(bus.size())), 0);
    for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(bus[i], Reverse(data[i])) << i;
    EXPECT_TRUE(map.PortOrderInForce());
    EXPECT_EQ(map.FromBusOrder(bus.data(), static_cast<int>(bus.size())), 0);
    EXPECT_EQ(bus, data);
}

TEST_F(ConversionTest, PartialLastWordIsLeftAlone) {
    Wire(2, Names("D", 15, -1, 16));
    std::vector<uint8_t> buf{0x01, 0x00, 0x00, 0xC0, 0x01};
    map.ToBusOrder(buf.data(), 5);
    // Word 0: file bit 0 travels on line 15; word 1: file bits 14, 15 on lines 1, 0.
    EXPECT_EQ(buf, (std::vector<uint8_t>{0x00, 0x80, 0x03, 0x00, 0x01}));
    map.FromBusOrder(buf.data(), 5);
    EXPECT_EQ(buf, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0xC0, 0x01}));
    // Nothing to convert at all.
    for (int length : {0, -4, 1}) {
        std::vector<uint8_t> one{0x01, 0x00};
        map.ToBusOrder(one.data(), length);
        map.FromBusOrder(one.data(), length);
        EXPECT_EQ(one, (std::vector<uint8_t>{0x01, 0x00})) << length;
    }
}

TEST_F(ConversionTest, WordsOfFourBytesRoundTripUnderAPermutation) {
    // Line j carries file bit (j * 7 + 3) mod 32, a permutation of the 32 bits.
    std::vector<std::string> names;
    for (int j = 0; j < 32; ++j) names.push_back("DQ" + std::to_string((j * 7 + 3) % 32));
    Wire(4, names);
    std::vector<uint8_t> data{0x01, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12, 0xEE};
    std::vector<uint8_t> bus = data;
    map.ToBusOrder(bus.data(), 9);
    // File bit 0 travels on the one line numbered 0.
    uint32_t word0 = bus[0] | bus[1] << 8 | bus[2] << 16 | static_cast<uint32_t>(bus[3]) << 24;
    int line = -1;
    for (int j = 0; j < 32; ++j)
        if ((j * 7 + 3) % 32 == 0) line = j;
    EXPECT_EQ(word0, 1u << line);
    EXPECT_EQ(bus[8], 0xEE);
    map.FromBusOrder(bus.data(), 9);
    EXPECT_EQ(bus, data);
}

// Port numbers inside the word that are not each bit once (ports ending in letters, ball and
// bank names, MCU port pins) would merge file bits onto one line and lose the others: the words
// travel as wired, every value unchanged both ways, and the listing names the numbers.
TEST_F(ConversionTest, NumbersThatAreNotEachBitOnceTravelAsWired) {
    struct Case {
        int width;
        std::vector<std::string> names;
        const char* numbers;  // as the listing gives them
    };
    const std::vector<Case> cases = {
        {1, {"PT13B", "PT13C", "PT14B", "PT14C", "PT15B", "PT15C", "PT16B", "PT17C"}, "0,0,0,0,0,0,0,0"},
        {1, {"D0", "D0", "D2", "D3", "D4", "D5", "D6", "D7"}, "0,0,2,3,4,5,6,7"},
        {1, {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D6"}, "0,1,2,3,4,5,6,6"},
        {1, {"PA3", "PE3", "PA4", "PE4", "PA5", "PE5", "PA6", "PE6"}, "3,3,4,4,5,5,6,6"},
        {2, {"IOA10", "IOB10", "IOA11", "IOB11", "IOA12", "IOB12", "IOA13", "IOB13", "IOA14", "IOB14", "IOA15",
             "IOB15", "IOA1", "IOB1", "IOA2", "IOB2"},
         "10,10,11,11,12,12,13,13,14,14,15,15,1,1,2,2"},
        {2,
         {"IO_L01P_0", "IO_L01N_0", "IO_L02P_0", "IO_L02N_0", "IO_L03P_0", "IO_L03N_0", "IO_L04P_0", "IO_L04N_0",
          "IO_L05P_1", "IO_L05N_1", "IO_L06P_1", "IO_L06N_1", "IO_L07P_1", "IO_L07N_1", "IO_L08P_1", "IO_L08N_1"},
         "0,0,0,0,0,0,0,0,1,1,1,1,1,1,1,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers);
        Wire(c.width, c.names);
        EXPECT_FALSE(map.PortOrderInForce());
        std::vector<uint8_t> all(512);
        for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 7 + i / 256);
        std::vector<uint8_t> buf = all;
        map.ToBusOrder(buf.data(), static_cast<int>(buf.size()));
        EXPECT_EQ(buf, all);
        map.FromBusOrder(buf.data(), static_cast<int>(buf.size()));
        EXPECT_EQ(buf, all);
        EXPECT_EQ(map.DataOrderLine(), std::string("Data bit order: as wired (data port numbers ") + c.numbers +
                                           " are not each of bits 0 to " + std::to_string(8 * c.width - 1) +
                                           " once)\n");
    }
}

// Port names whose numbers do not fit the word (CPLD I/O ports and the like) carry no bit
// order: bit j of a file word travels on data line j.
TEST_F(ConversionTest, NumbersOutsideTheWordFallBackToTheIdentity) {
    const std::vector<std::vector<std::string>> wirings = {
        Names("IO_", 57, 1, 8),
        {"IO_7", "IO_6", "IO_5", "IO_4", "IO_3", "IO_2", "IO_1", "IO_8"},
        {"D7", "D6", "D5", "D4", "D3", "D2", "D1", "D99999999999"},
    };
    for (const auto& names : wirings) {
        Wire(1, names);
        EXPECT_FALSE(map.PortOrderInForce()) << names.back();
        std::vector<uint8_t> buf{0x01, 0x5A, 0x80};
        map.ToBusOrder(buf.data(), 3);
        EXPECT_EQ(buf, (std::vector<uint8_t>{0x01, 0x5A, 0x80})) << names.back();
        map.FromBusOrder(buf.data(), 3);
        EXPECT_EQ(buf, (std::vector<uint8_t>{0x01, 0x5A, 0x80})) << names.back();
    }
    // The listing says which order is in force.
    Wire(1, Names("IO_", 57, 1, 8));
    const bool debug = DebugMode();
    SetDebugMode(true);
    ::testing::internal::CaptureStdout();
    map.Dump();
    std::fflush(stdout);
    const std::string listing = ::testing::internal::GetCapturedStdout();
    SetDebugMode(debug);
    EXPECT_NE(listing.find("DATA0   BSDL pin name:IO_57\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Data bit order: as wired (data port numbers exceed the word)\n"),
              std::string::npos)
        << listing;
}

TEST_F(ConversionTest, UnassignedMapChangesNothing) {
    FlashPinMap empty;
    std::vector<uint8_t> buf{0x12, 0x34};
    empty.ToBusOrder(buf.data(), 2);
    empty.dataWidth = 1;
    empty.FromBusOrder(buf.data(), 2);
    EXPECT_EQ(buf, (std::vector<uint8_t>{0x12, 0x34}));
}

}  // namespace
