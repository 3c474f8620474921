// The remote_bitbang codec on both sides: data-register writes to requests (client) and requests
// back to port accesses (server), without any socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/RemotePortIo.h"
#include "sim/RemoteBitbangServer.h"
#include "support/RecordingPort.h"

namespace {

TEST(RemoteBitbangEncode, DataWritesBecomeOneRequestUnlessTrstChangesToo) {
    struct Case {
        int previous;
        uint8_t value;
        const char* requests;
    } cases[] = {
        {-1, 0x04, "r0"},    // first write: reset lines and pins both stated
        {-1, 0xFB, "t7"},    // first write is the released value: TRST asserted
        {0x04, 0x05, "4"},   // rising TCK
        {0x05, 0x04, "0"},   // falling TCK
        {0x04, 0x04, "0"},   // an unchanged write is still one request
        {0x04, 0x46, "3"},   // TMS and TDI
        {0x04, 0x06, "2"},   // TMS only
        {0x04, 0x45, "5"},   // TCK and TDI
        {0x04, 0x41, "t5"},  // TCK and TDI with TRST asserted
        {0x04, 0x47, "7"},
        {0x04, 0x00, "t"},   // TRST pulse: only the reset line moves
        {0x00, 0x04, "r"},
        {0x46, 0xFB, "t7"},  // release: TRST asserted and TCK rises in one write
        {0xFB, 0x04, "r0"},  // next pulse after a release
        {0x04, 0xBC, "0"},   // spare bits 3, 4, 5 and 7 are no lines of the cable
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemotePortIo::EncodeDataWrite(c.previous, c.value), c.requests)
            << "previous " << c.previous << " value 0x" << std::hex << int(c.value);
}

// "W46" for a data-register write of 0x46, "R" for a status read; other addresses spelled out.
std::string Accesses(const RecordingPort& board) {
    std::string out;
    char item[24];
    for (const PortAccess& a : board.log) {
        if (a.kind == PortAccess::Kind::Write)
            std::snprintf(item, sizeof item, a.address == 0x378 ? "W%02X" : "W@%X", a.address == 0x378 ? a.value : a.address);
        else if (a.kind == PortAccess::Kind::Read)
            std::snprintf(item, sizeof item, a.address == 0x379 ? "R" : "R@%X", a.address);
        else
            continue;
        if (!out.empty()) out += ' ';
        out += item;
    }
    return out;
}

TEST(RemoteBitbangDecode, RequestsBecomeTheCablesPortAccesses) {
    struct Case {
        std::string in;
        std::vector<int> tdo;  // levels the board answers, in order
        const char* accesses;
        const char* answers;
        size_t handled;
        uint64_t unknown;
        bool quit;
    } cases[] = {
        {"01234567", {}, "W04 W44 W06 W46 W05 W45 W07 W47", "", 8, 0, false},
        // TRST asserted and released around the pins; SRST is not wired.
        {"3t5r", {}, "W46 W42 W41 W45", "", 4, 0, false},
        {"su", {}, "W04 W00", "", 2, 0, false},
        {"RRR", {1, 0, 1}, "R R R", "101", 3, 0, false},
        {"0R4R0", {0, 1}, "W04 R W05 R W04", "01", 5, 0, false},
        // LED requests change nothing; unknown bytes are skipped and counted.
        {"Bb", {}, "", "", 2, 0, false},
        {std::string("x\n\0\xff" "9 ", 6), {}, "", "", 6, 6, false},
        {"2zR?", {1}, "W06 R", "1", 4, 2, false},
        // Nothing after the goodbye is handled.
        {"1Q4R", {1}, "W44", "", 2, 0, true},
    };
    for (const Case& c : cases) {
        RecordingPort board;
        board.ScriptTdo(c.tdo);
        RemoteBitbangDecoder decoder(board);
        std::string answers;
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.in.data());
        const size_t handled = decoder.Feed({bytes, c.in.size()}, answers);
        SCOPED_TRACE("input \"" + c.in + "\"");
        EXPECT_EQ(Accesses(board), c.accesses);
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(handled, c.handled);
        EXPECT_EQ(decoder.UnknownBytes(), c.unknown);
        EXPECT_EQ(decoder.QuitSeen(), c.quit);
    }
}

TEST(RemoteBitbangDecode, StateCarriesAcrossChunksAndQuitIsFinal) {
    RecordingPort board;
    RemoteBitbangDecoder decoder(board);
    std::string answers;
    const std::string first = "t3", second = "5rQ0";
    decoder.Feed({reinterpret_cast<const uint8_t*>(first.data()), first.size()}, answers);
    EXPECT_EQ(decoder.DataValue(), 0x42);  // TRST still asserted between chunks
    EXPECT_EQ(decoder.Feed({reinterpret_cast<const uint8_t*>(second.data()), second.size()}, answers), 3u);
    EXPECT_EQ(Accesses(board), "W00 W42 W41 W45");
    const std::string after = "0";
    EXPECT_EQ(decoder.Feed({reinterpret_cast<const uint8_t*>(after.data()), after.size()}, answers), 0u);
}

}  // namespace
