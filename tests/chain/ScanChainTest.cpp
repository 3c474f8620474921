// The scan chain: reading the device in, its console lines, the chain's size limit, and the
// device check over a cable whose port has a small TAP behind it.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/ChainFixture.h"
#include "support/TapPort.h"
#include "support/BitBangRig.h"
#include "chain/ScanChain.h"
#include "setup/FlashConfig.h"

namespace {

class ScanChainTest : public ChainTest {
protected:
    int Setup(const std::string& bsdlText, const std::string& path = "dev.bsd") {
        if (!bsdlText.empty()) WriteFile(path, bsdlText);
        FlashConfig config;
        config.bsdlPath = path;
        StartCapture();
        const int result = chain->SetupChain(config.bsdlPath);
        printed = EndCapture();
        return result;
    }

    std::unique_ptr<ScanChain> chain = std::make_unique<ScanChain>();
    std::string printed;
};

TEST_F(ScanChainTest, SetupChainReadsTheDeviceAndLinksItsCellsAtTheStartOfTheChain) {
    ASSERT_EQ(Setup(TestBsdl()), 0) << printed;
    EXPECT_EQ(printed, "\n[Setup Scan Chain]\nParse BSDL file dev.bsd ... OK\n");
    EXPECT_EQ(chain->status, 0);
    EXPECT_EQ(chain->totalCells, 32);
    EXPECT_EQ(chain->deviceCount, 1);
    // With the one device, a cell's number is its index in both arrays.
    EXPECT_EQ(chain->driveBits.size(), 32u);
    EXPECT_EQ(chain->captureBits.size(), 32u);
    BsdlPin* d7 = chain->device.FindPin("P17");
    ASSERT_NE(d7, nullptr);
    EXPECT_EQ(d7->inputCell, 21);
    chain->captureBits[21] = 0x10;
    EXPECT_EQ(d7->ReadInput(), 0x10);
    d7->DriveOutput(1);
    EXPECT_EQ(chain->driveBits[22], 1);
    d7->SetOutputEnable(1);
    EXPECT_EQ(chain->driveBits[23], 1);
    EXPECT_EQ(chain->LoadSafeValues(), 0);
    EXPECT_EQ(chain->driveBits[24], 1);  // A(0), safe value 1
    EXPECT_EQ(chain->driveBits[2], 0);   // D(0) control, safe value 0
}

TEST_F(ScanChainTest, MissingBsdlFileFailsWithTheChainUnchanged) {
    EXPECT_EQ(Setup("", "none.bsd"), 1);
    EXPECT_EQ(printed,
              "\n[Setup Scan Chain]\nParse BSDL file none.bsd ... "
              "Get BSDL ERROR ! - none.bsd: No such file or directory "
              "Failed\n");
    EXPECT_EQ(chain->status, 1);
    EXPECT_EQ(chain->totalCells, 0);
    EXPECT_EQ(chain->deviceCount, 0);
}

TEST_F(ScanChainTest, ReaderErrorTextLandsBetweenTheDotsAndTheResult) {
    std::string text = TestBsdl();
    text.replace(text.find("is 32;"), 6, "is 70000;");
    EXPECT_NE(Setup(text), 0);
    EXPECT_EQ(printed,
              "\n[Setup Scan Chain]\nParse BSDL file dev.bsd ... "
              "Boundary Length ERROR !Get BSDL ERROR ! - dev.bsd, line 23"
              "Failed\n");
    EXPECT_EQ(chain->totalCells, 0);
}

// The chain's entries are the device's vectors: reading a device again replaces them, and a
// failed read leaves an empty chain, so no scan can move more entries than the device has.
TEST_F(ScanChainTest, ChainFollowsTheDeviceItReads) {
    WriteFile("dev.bsd", TestBsdl());
    std::string big = TestBsdl();
    big.replace(big.find("is 32;"), 6, "is 35;");
    big.replace(big.find("INP, input, X)"), 14,
                "INP, input, X), 32 (BC_1, *, internal, 0), 33 (BC_1, *, internal, 0), "
                "34 (BC_1, *, internal, 0)");
    WriteFile("big.bsd", big);
    struct Step {
        const char* path;
        int result, cells;
    } steps[] = {{"dev.bsd", 0, 32}, {"big.bsd", 0, 35}, {"none.bsd", 1, 0}, {"dev.bsd", 0, 32}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.path);
        StartCapture();
        EXPECT_EQ(chain->AddDevice(step.path), step.result);
        EndCapture();
        EXPECT_EQ(chain->totalCells, step.cells);
        EXPECT_EQ(chain->deviceCount, step.result == 0 ? 1 : 0);
        EXPECT_EQ(chain->driveBits.size(), static_cast<size_t>(step.cells));
        EXPECT_EQ(chain->captureBits.size(), static_cast<size_t>(step.cells));
    }
}

// The comparison under the care-mask. The mismatch line shows the word as read, bits outside
// the mask included.
TEST(CheckIdCode, ComparesUnderTheMaskAndPrintsTheWordAsRead) {
    struct Case {
        uint32_t mask, code, read;
        int result;
        const char* printed;
    } cases[] = {
        {0x0FFFFFFF, 0x01234567, 0x01234567, 0, "ID Code Correct 0x01234567\n\r\a"},
        {0x0FFFFFFF, 0x01234567, 0xF1234567, 0, "ID Code Correct 0x01234567\n\r\a"},
        {0x0FFFFFFF, 0x01234567, 0xA1234566, 1,
         "ID CODE ERROR (0xA1234566) Should Be 0x01234567\n\r\a"},
        {0xFFFFFFFF, 0x01234567, 0x81234567, 1,
         "ID CODE ERROR (0x81234567) Should Be 0x01234567\n\r\a"},
        {0x00000000, 0x00000000, 0x12345678, 0, "NO ID code available\n"},
        {0x00000000, 0x00000000, 0xFFFFFFFF, 0, "NO ID code available\n"},
    };
    auto device = std::make_unique<BsdlDevice>();
    for (const Case& c : cases) {
        device->idMask = c.mask;
        device->idCode = c.code;
        ::testing::internal::CaptureStdout();
        const int result = device->CheckIdCode(c.read);
        std::fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed) << std::hex << c.read;
        EXPECT_EQ(result, c.result) << std::hex << c.read;
    }
}

// The whole check through the cable: the ID word comes out of a TAP only when the IDCODE
// instruction was loaded and the data register shifted from Select-DR-Scan.
TEST_F(ScanChainTest, CheckDeviceReadsTheIdWordThroughTheTap) {
    struct Case {
        const char* name;
        std::string idcode;  // BSDL ID string; empty: no IDCODE instruction
        uint32_t word;       // what the device answers
        int result;
        const char* line;
    } cases[] = {
        {"match", "XXXX0001001000110100010101100111", 0x01234567, 0,
         "ID Code Correct 0x01234567\n\r\a"},
        {"match, X bits differ", "XXXX0001001000110100010101100111", 0xB1234567, 0,
         "ID Code Correct 0x01234567\n\r\a"},
        {"mismatch", "XXXX0001001000110100010101100111", 0xB1234566, 1,
         "ID CODE ERROR (0xB1234566) Should Be 0x01234567\n\r\a"},
        {"no IDCODE", "", 0x01234567, 0, "NO ID code available\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chain = std::make_unique<ScanChain>();
        TestBsdlShape shape;
        shape.idcode = c.idcode;
        ASSERT_EQ(Setup(TestBsdl(shape)), 0) << printed;

        auto owned = std::make_unique<TapPort>();
        TapPort& tap = *owned;
        tap.idWord = c.word;
        BitBangRig cable;
        cable.SetPortIo(std::move(owned));
        StartCapture();
        const int opened = cable.Open(0);
        EndCapture();
        ASSERT_EQ(opened, 0);
        tap.ir = 0xF;  // whatever the device held before
        tap.state = TapState::ShiftDr;

        StartCapture();
        chain->Attach(&cable.cable);
        const int result = chain->CheckDevice();
        EXPECT_EQ(EndCapture(), std::string("\n[Check Device ID]\nGet ID Register ... ") + c.line);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(chain->status, c.result);
        if (c.idcode.empty()) {
            // All ones loads BYPASS: the word read is the bypass bit and zeros behind it.
            EXPECT_EQ(tap.idReads, 0);
        } else {
            EXPECT_EQ(tap.idReads, 1);
        }
        // Released: TAP in Test-Logic-Reset, 0xFB left on the data register.
        EXPECT_EQ(tap.state, TapState::TestLogicReset);
        EXPECT_EQ(tap.LastWritten(0x378), 0xFB);
    }
}

}  // namespace

namespace {

// Vendor BSDL files beside the project: each file of the 1994 standard joins the chain with
// its full boundary register.
TEST_F(ScanChainTest, VendorFilesJoinTheChainWithTheirBoundaryLength) {
    const std::string dir = BSRFLASH_SHARED_DIR "/bsdl";
    std::ifstream manifest(dir + "/MANIFEST.tsv");
    if (!manifest) GTEST_SKIP() << "no vendor BSDL files at " << dir;
    std::string line;
    std::getline(manifest, line);  // header
    int checked = 0;
    while (std::getline(manifest, line)) {
        std::vector<std::string> field;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            field.push_back(line.substr(from, tab - from));
        field.push_back(line.substr(from));
        if (field.size() < 9 || field[5] != "1994") continue;
        SCOPED_TRACE(field[0]);
        chain = std::make_unique<ScanChain>();
        FlashConfig config;
        config.bsdlPath = dir + "/" + field[0];
        StartCapture();
        const int result = chain->SetupChain(config.bsdlPath);
        const std::string out = EndCapture();
        EXPECT_EQ(result, 0) << out;
        EXPECT_EQ(out, "\n[Setup Scan Chain]\nParse BSDL file " + config.bsdlPath + " ... OK\n");
        EXPECT_EQ(chain->totalCells, std::stoi(field[7]));
        EXPECT_EQ(chain->deviceCount, 1);
        EXPECT_EQ(chain->device.instructionLength, std::stoi(field[6]));
        EXPECT_NE(chain->device.idMask, 0u);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
