// The board's settings from the FCD file, the sector layout, the image file and what Close
// leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SimRig.h"
#include "sim/SimBoardConfig.h"
#include "sim/SimImage.h"
#include "support/RunBinary.h"

namespace {

// Checks that FCD text becomes a SimBoardConfig or is refused with a reason, that a sector layout
// fills the chip, and that the flash image and the log come out right when a simulated port is
// opened, used and closed. The settings tests share kFlash, a complete [Chain] and [Flash] text;
// they append a [Simulator] section to it or replace one of its lines, write it to a scratch
// folder and load it. The loaders return 0 on success and 1 on refusal. With 4 address lines and
// 2-byte words, kFlash describes a chip of 16 x 2 = 32 bytes, which bounds the lines, sectors and
// failing addresses tried on it.
const char* kFlash =
    "[Chain]\nDevice=dev.bsd\n"
    "[Flash]\nAddrWidth=4\nDataWidth=2\nBlock=8,2\n"
    "A0=p1\nA1=p2 extra\nA2=p3\nA3=p4\n"
    "D0=q0\nD1=q1\nD2=q2\nD3=q3\nD4=q4\nD5=q5\nD6=q6\nD7=q7\n"
    "D8=q8\nD9=q9\nD10=q10\nD11=q11\nD12=q12\nD13=q13\nD14=q14\nD15=q15\n"
    "RD=r\nWR=w\nCS=c\n";

// Loads four texts in turn into one config object, so a later load also has to replace what an
// earlier one left there. The first text has no [Simulator] section and shows the defaults.
TEST(SimSettings, DefaultsAndOverrides) {
    ScratchDir dir("sim-settings");
    const std::string fcd = dir.File("a.fcd");
    ASSERT_TRUE(WriteTextFile(fcd, kFlash));
    SimBoardConfig config;
    std::string reason;
    ASSERT_EQ(LoadSimBoardConfig(fcd, config, reason), 0) << reason;
    EXPECT_EQ(config.bsdlPath, "dev.bsd");
    EXPECT_EQ(config.addrPins[1], "p2");  // first word only
    // kFlash sets neither an image name nor any of the flash values checked from here to
    // FinishSpread, so these are the defaults a board gets when its file says nothing.
    EXPECT_EQ(config.imagePath, "sim-flash.bin");
    EXPECT_EQ(config.flash.unlock1, 0x555u);
    EXPECT_EQ(config.flash.unlock2, 0x2AAu);
    EXPECT_EQ(config.flash.programTimeUs, 20u);
    EXPECT_EQ(config.flash.eraseTimeMs, 500u);
    EXPECT_EQ(config.flash.deviceId, 0x2249);
    EXPECT_EQ(config.flash.finishSpreadUs, 0u);
    EXPECT_FALSE(config.idCodeGiven);
    // The Flash key Block: 2 x 8 bytes, and the rest of the 32 bytes as one more sector.
    ASSERT_EQ(config.flash.sectors.size(), 3u);
    EXPECT_EQ(config.flash.sectors[2].size, 16u);
    ASSERT_TRUE(WriteTextFile(fcd, std::string(kFlash) +
                                       "[Simulator]\nImage=x.bin\nSectors=10,1,8,2\nProgramTime=7\nEraseTime=3\n"
                                       "IdCode=0x12345678\nFlashId=0x20,0x22C4\nUnlock=AAA,555\nLog=b.log\n"
                                       "FinishSpread=300\nFinishSeed=9\n"));
    ASSERT_EQ(LoadSimBoardConfig(fcd, config, reason), 0) << reason;
    EXPECT_EQ(config.flash.finishSpreadUs, 300u);
    EXPECT_EQ(config.flash.finishSeed, 9u);
    EXPECT_EQ(config.imagePath, "x.bin");
    EXPECT_EQ(config.logPath, "b.log");
    // Sizes are hexadecimal: one sector of 0x10 = 16 bytes and two of 8 fill the 32 bytes exactly,
    // with no rest. The config still held three sectors from the first load, so a count of 3 also
    // shows that the list is replaced and not appended to.
    EXPECT_EQ(config.flash.sectors.size(), 3u);
    EXPECT_EQ(config.flash.programTimeUs, 7u);
    EXPECT_EQ(config.flash.eraseTimeMs, 3u);
    EXPECT_TRUE(config.idCodeGiven);
    EXPECT_EQ(config.idCode, 0x12345678u);
    EXPECT_EQ(config.flash.manufacturerId, 0x20);
    EXPECT_EQ(config.flash.deviceId, 0x22C4);
    // Unlock addresses are read as hexadecimal without a 0x prefix, unlike IdCode and FlashId,
    // which are written with one here.
    EXPECT_EQ(config.flash.unlock1, 0xAAAu);
    // The board's own section takes trailing comments.
    ASSERT_TRUE(WriteTextFile(fcd, std::string(kFlash) +
                                       "[Simulator]\nImage=x.bin ; kept\nSectors=10,1,8,2 ; small\n"
                                       "ProgramTime=7 ; us\nEraseTime=3\t; ms\nIdCode=0x12345678 ;id\n"
                                       "FlashId=0x20,0x22C4 ;\nUnlock=AAA,555 ; x8\nLog=b.log ; faults\n"));
    // The semicolons come after a space or a tab, with and without a space behind them, and once
    // with no comment text at all. The values must equal those of the uncommented section above.
    ASSERT_EQ(LoadSimBoardConfig(fcd, config, reason), 0) << reason;
    EXPECT_EQ(config.imagePath, "x.bin");
    EXPECT_EQ(config.logPath, "b.log");
    EXPECT_EQ(config.flash.sectors.size(), 3u);
    EXPECT_EQ(config.flash.programTimeUs, 7u);
    EXPECT_EQ(config.flash.eraseTimeMs, 3u);
    EXPECT_EQ(config.idCode, 0x12345678u);
    EXPECT_EQ(config.flash.deviceId, 0x22C4);
    EXPECT_EQ(config.flash.unlock2, 0x555u);
    // A three-word device ID: the words at 0x0E and 0x0F follow.
    ASSERT_TRUE(WriteTextFile(fcd, std::string(kFlash) + "[Simulator]\nFlashId=0x01,0x227E,0x2222,0x2201\n"));
    ASSERT_EQ(LoadSimBoardConfig(fcd, config, reason), 0) << reason;
    EXPECT_EQ(config.flash.deviceId, 0x227E);
    EXPECT_EQ(config.flash.deviceId2, 0x2222);
    EXPECT_EQ(config.flash.deviceId3, 0x2201);
}

// Checks the optional keys that select the command set and break the wiring, each case starting
// from a fresh config so that no setting carries over from the case before.
TEST(SimSettings, CommandSetAndBrokenWiring) {
    ScratchDir dir("sim-settings");
    const std::string fcd = dir.File("a.fcd");
    // The expected config for the given [Simulator] keys. A line number of -1 and an empty
    // openLine mean that the fault is absent.
    struct Case {
        const char* keys;
        uint16_t commandSet;
        int stuckLine, stuckLevel, swapA, swapB;
        const char* openLine;
    };
    // The command set may be a hexadecimal number, with or without leading zeros, or a name in any
    // of the letter cases shown. Line names ignore case too (d15 gives 15), and a space after the
    // comma is accepted. openLine keeps the spelling of the file, so "cs" stays in lower case.
    const Case cases[] = {
        {"", 0x0002, -1, 0, -1, -1, ""},
        {"CommandSet=0001\n", 0x0001, -1, 0, -1, -1, ""},
        {"CommandSet=3\n", 0x0003, -1, 0, -1, -1, ""},
        {"CommandSet=Intel\nStuckLine=d15, 1\n", 0x0001, 15, 1, -1, -1, ""},
        {"CommandSet=amd\nStuckLine=D0,0\nSwapLines=D3,D11\nOpenLine=cs\n", 0x0002, 0, 0, 3, 11, "cs"},
        {"OpenLine=A3\n", 0x0002, -1, 0, -1, -1, "A3"},
        {"CommandSet=SST\n", 0x0701, -1, 0, -1, -1, ""},
        {"CommandSet=0701\n", 0x0701, -1, 0, -1, -1, ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteTextFile(fcd, std::string(kFlash) + "[Simulator]\n" + c.keys));
        SimBoardConfig config;
        std::string reason;
        ASSERT_EQ(LoadSimBoardConfig(fcd, config, reason), 0) << c.keys << reason;
        EXPECT_EQ(config.flash.commandSet, c.commandSet) << c.keys;
        EXPECT_EQ(config.stuckLine, c.stuckLine) << c.keys;
        EXPECT_EQ(config.stuckLevel, c.stuckLevel) << c.keys;
        EXPECT_EQ(config.swapLines[0], c.swapA) << c.keys;
        EXPECT_EQ(config.swapLines[1], c.swapB) << c.keys;
        EXPECT_EQ(config.openLine, c.openLine) << c.keys;
    }
}

// Every refusal must return 1 and give a reason that names the key or the problem, since that text
// is what tells a user which line to correct.
TEST(SimSettings, RefusedWithAReason) {
    // reasonPart is searched for anywhere in the message, so the wording around it may change. An
    // empty text stands for a file that does not exist.
    struct Case {
        const char* what;
        std::string text;
        const char* reasonPart;
    };
    // Many cases sit just past a limit: D16 where the lines end at D15, A4 where AddrWidth=4 ends
    // at A3. FlashId takes a manufacturer with one or three device words, so three and five values
    // both fail. A 3-byte sector is no whole number of 2-byte words.
    const Case cases[] = {
        {"no file", "", "no BSDL file"},
        {"bad IdCode", std::string(kFlash) + "[Simulator]\nIdCode=0xZZ\n", "IdCode"},
        {"IdCode too long", std::string(kFlash) + "[Simulator]\nIdCode=0x123456789\n", "IdCode"},
        {"one Unlock address", std::string(kFlash) + "[Simulator]\nUnlock=555\n", "Unlock"},
        {"bad FlashId", std::string(kFlash) + "[Simulator]\nFlashId=1,2,3\n", "FlashId"},
        {"FlashId of five words", std::string(kFlash) + "[Simulator]\nFlashId=1,227E,2222,2201,0\n", "FlashId"},
        {"negative time", std::string(kFlash) + "[Simulator]\nEraseTime=-1\n", "EraseTime"},
        {"finish spread not a number", std::string(kFlash) + "[Simulator]\nFinishSpread=wide\n", "FinishSpread"},
        {"bad sector pair", std::string(kFlash) + "[Simulator]\nSectors=1G,2\n", "sector"},
        {"odd sector size", std::string(kFlash) + "[Simulator]\nSectors=3,2\n", "whole number"},
        {"unknown command set", std::string(kFlash) + "[Simulator]\nCommandSet=0004\n", "CommandSet"},
        {"command set by a wrong name", std::string(kFlash) + "[Simulator]\nCommandSet=toshiba\n", "CommandSet"},
        {"stuck line beyond the width", std::string(kFlash) + "[Simulator]\nStuckLine=D16,1\n", "StuckLine"},
        {"stuck level 2", std::string(kFlash) + "[Simulator]\nStuckLine=D3,2\n", "StuckLine"},
        {"stuck line without a level", std::string(kFlash) + "[Simulator]\nStuckLine=D3\n", "StuckLine"},
        {"one line swapped with itself", std::string(kFlash) + "[Simulator]\nSwapLines=D2,D2\n", "SwapLines"},
        {"an address line swapped", std::string(kFlash) + "[Simulator]\nSwapLines=A1,D2\n", "SwapLines"},
        {"open line unknown", std::string(kFlash) + "[Simulator]\nOpenLine=OE\n", "OpenLine"},
        {"open address line beyond the width", std::string(kFlash) + "[Simulator]\nOpenLine=A4\n", "OpenLine"},
        {"buffer of three words", std::string(kFlash) + "[Simulator]\nBufferSize=3\n", "BufferSize"},
        {"buffer of one word", std::string(kFlash) + "[Simulator]\nBufferSize=1\n", "BufferSize"},
        {"buffer beyond 256 words", std::string(kFlash) + "[Simulator]\nBufferSize=512\n", "BufferSize"},
        {"failing sector beyond the chip", std::string(kFlash) + "[Simulator]\nFailErase=0x10000000\n", "FailErase"},
        {"failing word not a number", std::string(kFlash) + "[Simulator]\nFailProgram=here\n", "FailProgram"},
    };
    ScratchDir dir("sim-settings");
    for (const Case& c : cases) {
        const std::string fcd = dir.File("bad.fcd");
        if (!c.text.empty()) {
            ASSERT_TRUE(WriteTextFile(fcd, c.text));
        }
        SimBoardConfig config;
        std::string reason;
        EXPECT_EQ(LoadSimBoardConfig(c.text.empty() ? dir.File("missing.fcd") : fcd, config, reason), 1) << c.what;
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.what << ": " << reason;
    }
    // Widths the board cannot be: x32, no address lines, more than 256 MiB, a missing data pin.
    const std::string widths[] = {"DataWidth=4", "AddrWidth=0", "AddrWidth=28", "D9="};
    // Each entry replaces the line of kFlash with the same key. AddrWidth=28 would give 2^28 words
    // of 2 bytes, 512 MiB, and "D9=" leaves the pin without a name.
    for (const std::string& line : widths) {
        std::string text = kFlash;
        const std::string key = line.substr(0, line.find('=') + 1);
        // The newline in front ties the key to the start of a line, so it cannot match in the
        // middle of another one. It also means that a key on the very first line of the text would
        // not be found.
        const size_t at = text.find("\n" + key);
        ASSERT_NE(at, std::string::npos) << key;
        // Replaces from the first character of the line up to, but not including, its newline, so
        // the following line stays separate.
        text.replace(at + 1, text.find('\n', at + 1) - at - 1, line);
        const std::string fcd = dir.File("w.fcd");
        ASSERT_TRUE(WriteTextFile(fcd, text));
        SimBoardConfig config;
        std::string reason;
        EXPECT_EQ(LoadSimBoardConfig(fcd, config, reason), 1) << line;
        EXPECT_FALSE(reason.empty()) << line;
    }
}

// Checks that the sectors follow each other without gaps and end exactly at the chip's size,
// whether the layout is too short, too long or empty.
TEST(SimSettings, SectorLayout) {
    struct Case {
        const char* layout;
        uint32_t chipBytes;
        std::vector<std::pair<uint32_t, uint32_t>> sectors;  // (start, size)
    };
    // Layouts are pairs of hexadecimal size and count. In "300,4" on 0x400 bytes the second sector
    // is cut to 0x400 - 0x300 = 0x100 and the last two vanish. In "100,1,200,0,100,5" the zero
    // count stops the parsing, so the final pair is ignored and the remaining 0x300 bytes become
    // one sector.
    const Case cases[] = {
        {"2000,2,10000,1", 0x14000, {{0, 0x2000}, {0x2000, 0x2000}, {0x4000, 0x10000}}},
        {"100,2", 0x400, {{0, 0x100}, {0x100, 0x100}, {0x200, 0x200}}},  // the rest: one sector
        {"300,4", 0x400, {{0, 0x300}, {0x300, 0x100}}},                   // cut at the chip's end
        {"", 0x400, {{0, 0x400}}},
        {"100,1,200,0,100,5", 0x400, {{0, 0x100}, {0x100, 0x300}}},        // count 0 ends it
        {"0x100,1,200", 0x200, {{0, 0x100}, {0x100, 0x100}}},              // unpaired last ignored
    };
    for (const Case& c : cases) {
        std::vector<SimFlashSector> sectors;
        std::string reason;
        ASSERT_EQ(ParseSimSectors(c.layout, c.chipBytes, 2, sectors, reason), 0) << c.layout << reason;
        // Must stop the test on a mismatch, because the loop below indexes the expected list by
        // the actual count.
        ASSERT_EQ(sectors.size(), c.sectors.size()) << c.layout;
        for (size_t i = 0; i < sectors.size(); ++i) {
            EXPECT_EQ(sectors[i].start, c.sectors[i].first) << c.layout << " " << i;
            EXPECT_EQ(sectors[i].size, c.sectors[i].second) << c.layout << " " << i;
        }
    }
}

// Follows one image file through creation, saving and reloading, then tries loads that must fail
// without touching the disk.
TEST(SimImage, CreatedErasedAndSizeChecked) {
    ScratchDir dir("sim-image");
    const std::string path = dir.File("flash.bin");
    std::vector<uint8_t> memory;
    std::string reason;
    ASSERT_EQ(LoadFlashImage(path, 1024, memory, reason), 0) << reason;
    // Loading a path with no file succeeds: it yields a fully erased chip and also creates the
    // file at full size.
    EXPECT_EQ(memory, std::vector<uint8_t>(1024, 0xFF));
    EXPECT_EQ(std::filesystem::file_size(path), 1024u);
    memory[5] = 0x12;
    ASSERT_EQ(SaveFlashImage(path, memory, reason), 0) << reason;
    std::vector<uint8_t> again;
    ASSERT_EQ(LoadFlashImage(path, 1024, again, reason), 0);
    EXPECT_EQ(again, memory);
    // Another size is refused and the file left alone.
    EXPECT_EQ(LoadFlashImage(path, 2048, again, reason), 1);
    // The reason has to mention the size the file really has.
    EXPECT_NE(reason.find("1024"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(path), 1024u);
    // A folder that does not exist: refused, nothing left behind.
    EXPECT_EQ(LoadFlashImage(dir.File("no/such/flash.bin"), 16, again, reason), 1);
    // Only flash.bin may be in the folder, so neither a partial image nor the missing "no" folder
    // was created. The count is taken before folder.bin is made below, which would raise it to 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // A folder in the image's place: refused for what it is, not for a size it does not have.
    const std::string folder = dir.File("folder.bin");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(LoadFlashImage(folder, 16, again, reason), 1);
    EXPECT_NE(reason.find("cannot read flash image " + folder), std::string::npos) << reason;
    EXPECT_EQ(reason.find("holds"), std::string::npos) << reason;
}

// Close writes the image only when the chip changed, and the log with faults and a summary.
TEST(SimImage, CloseSavesChangesAndTheLog) {
    ScratchDir dir("sim-close");
    RigOptions options;
    options.imagePath = dir.File("flash.bin");
    options.logPath = dir.File("board.log");
    {
        // Each rig lives in its own block so that it is destroyed, and its files are complete,
        // before the checks read them. This one only reads, which must not count as a change.
        SimRig rig(options);
        rig.EnterExtest();
        rig.ReadWord(0);
        rig.io->Close();
        rig.io->Close();  // twice is harmless
    }
    EXPECT_FALSE(std::filesystem::exists(options.imagePath)) << "an unchanged chip is not written";
    // The comma and space before the number keep a count such as 10 from matching.
    EXPECT_NE(ReadTextFile(options.logPath).find(", 0 faults"), std::string::npos);
    {
        SimRig rig(options);
        rig.EnterExtest();
        rig.Program(3, 0x1234);
        // Gives the programming, 20 us by default, time to finish before the next read.
        rig.io->Pause(1);
        // ReadWord leaves RD and CS low, so the flash goes on driving the data lines. Enabling the
        // device's own drivers then sets the last written 0x1234 against the erased 0xFFFF of word
        // 0, which is the one fault expected in the log.
        rig.ReadWord(0);
        rig.DataEnable(true);
        rig.Scan(false);  // contention
    }  // the destructor closes
    std::ifstream in(options.imagePath, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // The rig's default chip has 2^12 words of 2 bytes. Word 3 occupies bytes 6 and 7, low byte
    // first, and byte 8 belongs to the untouched word 4.
    ASSERT_EQ(bytes.size(), 8192u);
    EXPECT_EQ(bytes[6], 0x34);
    EXPECT_EQ(bytes[7], 0x12);
    EXPECT_EQ(bytes[8], 0xFF);
    const std::string log = ReadTextFile(options.logPath);
    EXPECT_NE(log.find("contention"), std::string::npos) << log;
    EXPECT_NE(log.find("1 words programmed"), std::string::npos) << log;
    EXPECT_NE(log.find(", 1 faults"), std::string::npos) << log;
}

// Before Open, and when Open fails, the back end moves nothing and reads as an idle port.
TEST(SimImage, OpenFailsWithAReasonAndNothingBreaks) {
    ScratchDir dir("sim-open");
    CableConfig cable;
    cable.driver = CableDriver::Sim;
    cable.fcdPath = dir.File("missing.fcd");
    std::unique_ptr<PortIo> io = MakeSimPortIo(cable);
    // The port exists but has not been opened, so this write must be ignored and the read below
    // must return all ones.
    io->Write(0x378, 0x05);
    EXPECT_EQ(io->Read(0x379), 0xFF);
    std::string reason;
    EXPECT_NE(io->Open(reason), 0);
    EXPECT_NE(reason.find("no BSDL file"), std::string::npos) << reason;
    // An FCD file whose BSDL file is missing.
    ASSERT_TRUE(WriteTextFile(dir.File("a.fcd"), std::string(kFlash)));
    cable.fcdPath = dir.File("a.fcd");
    io = MakeSimPortIo(cable);
    // Cleared so that the text checked below can only come from the second Open.
    reason.clear();
    EXPECT_NE(io->Open(reason), 0);
    EXPECT_NE(reason.find("dev.bsd"), std::string::npos) << reason;
    // Pausing and closing after a failed Open must be harmless, as callers may still clean up a
    // port that never started.
    io->Pause(5);
    io->Close();
}

}  // namespace
