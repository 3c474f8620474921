// The programmer object: the setup sequence with its headings and debug listings, where a
// failing step stops it, the reset-control values and pauses of setup and teardown, and the
// device check through the programmer's own cable.
#include <memory>
#include <string>
#include <vector>

#include "base/Console.h"
#include "support/ChainFixture.h"
#include "support/TapPort.h"
#include "app/RunOptions.h"
#include "platform/Pause.h"
#include "cable/BitBangCable.h"
#include "setup/FlashProgrammer.h"

namespace {

using Events = std::vector<std::string>;

// The TAP port that also notes opens and pauses among the reset-control calls.
class EventPort : public TapPort {
public:
    // The event list is shared, not owned: the port dies with the programmer, and the test reads
    // the list after that.
    explicit EventPort(std::shared_ptr<Events> events) : events(std::move(events)) {}
    int Open(std::string& reason) override {
        // Noted before the base class is asked, so a refused open shows up in the list as well.
        this->events->push_back("open");
        return TapPort::Open(reason);
    }
    void Pause(int ms) override {
        this->events->push_back("P" + std::to_string(ms));
        TapPort::Pause(ms);
    }
    std::shared_ptr<Events> events;
};

// Wires the test device: A0 to A3 on P20 to P23, D0 to D7 on P10 to P17, and the control pins on
// P30 to P32. The reset-control value and the BSDL name are what the tests vary.
std::string Fcd(int resetCtrl, const std::string& bsdl = "dev.bsd") {
    std::string text = "[Chain]\nDevice=" + bsdl + "\n[Flash]\nAddrWidth=4\nDataWidth=1\n"
                       "WriteCmd=555,AA,2AA,55,555,A0\nEraseCmd=555,AA,2AA,55,555,80,0,30\n"
                       "Block=4,4\n";
    for (int k = 0; k < 4; ++k) text += "A" + std::to_string(k) + "=P2" + std::to_string(k) + "\n";
    for (int j = 0; j < 8; ++j) text += "D" + std::to_string(j) + "=P1" + std::to_string(j) + "\n";
    text += "RD=P32\nWR=P31\nCS=P30\nResetCtrl=" + std::to_string(resetCtrl) + "\n";
    return text;
}

std::string Join(const Events& events) {
    std::string out;
    for (const std::string& e : events) out += (out.empty() ? "" : " ") + e;
    return out;
}

// Builds a programmer whose cable drives the fake port and logs every reset-control call, open and
// pause. Pauses made while that cable is closed go to the idle port instead.
class ProgrammerTest : public ChainTest {
public:
    void SetUp() override {
        ChainTest::SetUp();
        events = std::make_shared<Events>();
        programmer = std::make_unique<FlashProgrammer>();
        // Some tests call SetUp again on the same object, so the log of the round before has to be
        // emptied.
        idle.log.clear();
        fcd = "board.fcd";
        WriteFile("dev.bsd", TestBsdl());
        WriteFile("board.fcd", Fcd(0));
        auto owned = std::make_unique<EventPort>(events);
        // The raw pointers are taken before ownership moves on to the cable and then the
        // programmer. They are valid only until the programmer is destroyed.
        port = owned.get();
        port->idWord = 0x01234567;
        auto cable = std::make_unique<BitBangCable>(std::move(owned));
        bitBang = cable.get();
        programmer->SetCable(std::move(cable));
        // The hook holds its own reference to the list, so it can still log while the programmer
        // is being torn down. "O" marks the call made at open, "R" the others.
        bitBang->resetHook = [events = events](int value, bool atOpen) {
            events->push_back((atOpen ? "O" : "R") + std::to_string(value));
        };
        // Pauses made while the cable is closed land here instead of sleeping.
        SetPausePort(&idle);
    }
    void TearDown() override {
        // The programmer goes first, while idle still takes the pauses; with no pause port set
        // they would be real waits. The pointer is then cleared because idle does not outlive the
        // fixture.
        programmer.reset();
        SetPausePort(nullptr);
        SetDebugMode(false);
        ChainTest::TearDown();
    }
    int Setup(const std::string& fcd = "board.fcd") {
        StartCapture();
        const int result = programmer->Setup(fcd);
        printed = EndCapture();
        return result;
    }
    // Ends the programmer's life as process exit would; returns the events of the teardown.
    std::string Teardown() {
        // The length before destruction splits the list, so only what the teardown added is
        // returned. Idle pauses come from a separate log and are appended last; their place in the
        // result does not show when they fell between the reset calls.
        const size_t before = events->size();
        programmer.reset();
        Events after(events->begin() + static_cast<std::ptrdiff_t>(before), events->end());
        for (const PortAccess& a : idle.log)
            if (a.kind == PortAccess::Kind::Pause) after.push_back("idle P" + std::to_string(a.ms));
        return Join(after);
    }

    std::shared_ptr<Events> events;
    std::unique_ptr<FlashProgrammer> programmer;
    BitBangCable* bitBang = nullptr;
    std::string fcd;
    EventPort* port = nullptr;
    RecordingPort idle;
    std::string printed;
};

// The whole output of a setup without faults or debug mode.
const char kHeadings[] =
    "\n[Setup FCD File]\n"
    "\n[Setup Scan Chain]\nParse BSDL file dev.bsd ... OK\n"
    "\n[Setup Flash Pin Map]\n"
    "\n[Setup JTAG Port]\n";

TEST_F(ProgrammerTest, SetupPrintsFourHeadingsWithoutDebugMode) {
    SetDebugMode(false);
    ASSERT_EQ(Setup(), 0) << printed;
    EXPECT_EQ(printed, kHeadings);
    EXPECT_EQ(programmer->chain.totalCells, 32);
    EXPECT_EQ(programmer->pinMap.csPin, programmer->chain.device.FindPin("P30"));
    EXPECT_EQ(bitBang->IsOpen(), true);
}

TEST_F(ProgrammerTest, DebugModeAddsTheDeviceAndPinMapListings) {
    SetDebugMode(true);
    ASSERT_EQ(Setup(), 0) << printed;
    StartCapture();
    // Dumped again after the setup, with debug mode still on, so the listings can be compared
    // without spelling them out here.
    programmer->chain.Dump();
    const std::string device = EndCapture();
    StartCapture();
    programmer->pinMap.Dump();
    const std::string pins = EndCapture();
    EXPECT_NE(device.find("#  0\tTCK"), std::string::npos) << device;  // pin lines in debug mode
    EXPECT_NE(pins.find("DATA7   BSDL pin name:D7\n"), std::string::npos) << pins;
    EXPECT_EQ(printed, "\n[Setup FCD File]\n"
                       "\n[Setup Scan Chain]\nParse BSDL file dev.bsd ... OK\n" +
                           device + "\n[Setup Flash Pin Map]\n" + pins + "\n[Setup JTAG Port]\n");
}

// Each call gets ResetCtrl masked by its own bit; the pauses sit after the setup calls and
// around the first teardown call.
TEST_F(ProgrammerTest, ResetControlValuesAndPauses) {
    // The bits are 4 at open, 16 and 8 after it, then 2 and 1 at teardown. So 26, which is 16 + 8
    // + 2, gives O0, R16, R8, R2 and R0. A value of -1 has every bit set and acts like 31, while
    // 32 has none of the five.
    struct Case {
        int resetCtrl;
        const char* setup;
        const char* teardown;
    } cases[] = {
        {31, "O4 open R16 P100 R8 P100", "P100 R2 P100 R1"},
        {0, "O0 open R0 P100 R0 P100", "P100 R0 P100 R0"},
        {5, "O4 open R0 P100 R0 P100", "P100 R0 P100 R1"},
        {26, "O0 open R16 P100 R8 P100", "P100 R2 P100 R0"},
        {-1, "O4 open R16 P100 R8 P100", "P100 R2 P100 R1"},
        {32, "O0 open R0 P100 R0 P100", "P100 R0 P100 R0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resetCtrl);
        // A fresh programmer and an empty list for every row. The FCD file is written afterwards,
        // because SetUp puts back the one with ResetCtrl=0.
        TearDown();
        SetUp();
        WriteFile("board.fcd", Fcd(c.resetCtrl));
        ASSERT_EQ(Setup(), 0) << printed;
        EXPECT_EQ(Join(*events), c.setup);
        EXPECT_EQ(Teardown(), c.teardown);
    }
}

// A failing step ends the setup with its status: no later heading, no cable call; the
// teardown still makes both pauses.
TEST_F(ProgrammerTest, FailingStepStopsSetupAndTeardownStillPauses) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and get the fixture as an
        // argument.
        void (*prepare)(ProgrammerTest&);
        const char* printed;
        const char* setupEvents;
        const char* teardown;
    } cases[] = {
        {"FCD file missing", [](ProgrammerTest& t) { t.fcd = "none.fcd"; },
         "\n[Setup FCD File]\nNo BSDL in FCD ! - none.fcd: No such file or directory\n", "", "R0 R0 idle P100 idle P100"},
        {"BSDL file missing",
         [](ProgrammerTest&) { WriteFile("board.fcd", Fcd(31, "gone.bsd")); },
         "\n[Setup FCD File]\n\n[Setup Scan Chain]\nParse BSDL file gone.bsd ... "
         "Get BSDL ERROR ! - gone.bsd: No such file or directory Failed\n",
         "", "R2 R1 idle P100 idle P100"},
        {"pin missing",
         [](ProgrammerTest&) {
             std::string text = Fcd(31);
             text.replace(text.find("CS=P30"), 6, "CS=P99");
             WriteFile("board.fcd", text);
         },
         "\n[Setup FCD File]\n\n[Setup Scan Chain]\nParse BSDL file dev.bsd ... OK\n"
         "\n[Setup Flash Pin Map]\nNO Flash CS Map Pin ! - CS=P99\n",
         "", "R2 R1 idle P100 idle P100"},
        {"cable refused",
         [](ProgrammerTest& t) {
             WriteFile("board.fcd", Fcd(31));
             // The fake port refuses after the reset call at open was made, hence "O4 open" as the
             // only setup events.
             t.port->openResult = 1;
             t.port->openReason = "no such port";
         },
         "\n[Setup FCD File]\n\n[Setup Scan Chain]\nParse BSDL file dev.bsd ... OK\n"
         "\n[Setup Flash Pin Map]\n\n[Setup JTAG Port]\nCannot open JTAG port: no such port !\n",
         "O4 open", "R2 R1 idle P100 idle P100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.prepare(*this);
        EXPECT_EQ(Setup(fcd), 1);
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(Join(*events), c.setupEvents);
        // Without an FCD file the reset control is still 0, so the teardown sends R0 twice. In the
        // other rows the file was read, and its 31 gives R2 and R1. The cable is not open in any
        // row, so both pauses go to the idle port.
        EXPECT_EQ(Teardown(), c.teardown);
    }
}

// The top four bits of an ID code are the version field and are not compared: 0x71234567 matches
// 0x01234567. A difference below them, as in 0x01234467, is an error.
TEST_F(ProgrammerTest, CheckDeviceAnswersForTheDeviceOnTheCable) {
    struct Case {
        uint32_t word;
        int result;
        const char* line;
    } cases[] = {
        {0x71234567, 0, "ID Code Correct 0x01234567\n\r\a"},
        {0x01234467, 1, "ID CODE ERROR (0x01234467) Should Be 0x01234567\n\r\a"},
    };
    ASSERT_EQ(Setup(), 0) << printed;
    for (const Case& c : cases) {
        // One setup serves both rows; only the word that the port answers with changes.
        port->idWord = c.word;
        StartCapture();
        const int result = programmer->CheckDevice();
        EXPECT_EQ(EndCapture(), std::string("\n[Check Device ID]\nGet ID Register ... ") + c.line);
        EXPECT_EQ(result, c.result);
        // The last value on the data port must be the same whether the ID matched or not.
        EXPECT_EQ(port->LastWritten(0x378), 0xFB);
    }
}

}  // namespace
