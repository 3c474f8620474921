// The commands through the built tool on the three-device demo chain (examples/demo-chain.fcd:
// a 6-bit member nearest TDO, the demo CPLD in the middle, a 4-bit member at TDI, each with its
// ID code): they work with the others in BYPASS, and a chain described wrongly stops every
// command before any EXTEST (the board's log counts none) with a message naming the member.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/DemoBoard.h"

namespace {

// The chain board reuses the demo board's own files, such as examples/demo.bsd, so both the
// DemoBoard check and the chain's FCD file have to hold before a test can run.
bool ChainDemoAvailable() {
    return DemoBoard::Available() && std::filesystem::exists(std::string(BSRFLASH_SOURCE_DIR) + "/examples/demo-chain.fcd");
}

// A macro rather than a function because GTEST_SKIP returns from the function it stands in, so
// inside a helper it would leave only the helper and the test body would go on. The do/while makes
// the use a single statement that takes a semicolon.
#define REQUIRE_CHAIN_DEMO()                                                      \
    do {                                                                          \
        if (!ChainDemoAvailable()) GTEST_SKIP() << "no three-device demo board";  \
    } while (0)

// Asks for LogWritten as well as an empty Faults(), so that a run which left no log does not count
// as one without faults. As a macro it reports a failure at the caller's line. The argument is
// evaluated twice, so pass a plain variable.
#define EXPECT_CLEAN(board)                \
    do {                                   \
        EXPECT_TRUE((board).LogWritten()); \
        EXPECT_EQ((board).Faults(), "");   \
    } while (0)

// How often the board's log says the flash's device entered EXTEST; -1 without the chain line.
long ExtestEntries(const DemoBoard& board) {
    const std::string log = ReadTextFile(board.Log());
    const std::string marker = " entered EXTEST ";
    const size_t at = log.find(marker);
    // The chain line may be the first line of the log, with no newline before it, or a later one,
    // hence the two searches. Returning -1 and not 0 keeps a log without the line from satisfying
    // the tests that expect exactly 0 entries.
    if ((log.rfind("chain: ", 0) != 0 && log.find("\nchain: ") == std::string::npos) || at == std::string::npos)
        return -1;
    // strtol reads the digits right after the marker and stops at the first other character, so
    // the rest of the line does not matter.
    return std::strtol(log.c_str() + at + marker.size(), nullptr, 10);
}

// The text printed for a chain that matches its description, members counted from TDO. The total
// of 18 bits is 6 for member 0, 8 for the demo CPLD and 4 for member 2; a change to any member's
// length in the example has to be carried over here.
const std::string kCheck =
    "\n[Check Device ID]\n"
    "Get ID Register ... 3 devices\n"
    " Member 0 (Member0=6,0x1BF06001) ... ID Code Correct 0x1BF06001\n"
    " Member 1 (Device=" + std::string(BSRFLASH_SOURCE_DIR) + "/examples/demo.bsd) ... ID Code Correct 0x1B6011AB\n"
    " Member 2 (Member2=4,0x0B5A7001) ... ID Code Correct 0x0B5A7001\n"
    "Chain Instruction Length ... 18 bits\n";

// The five commands share one board and their order matters: R and V depend on the data A wrote at
// 65536, and E comes last because it clears that data again.
TEST(ChainCommands, EveryCommandWorksWithTheOthersInBypass) {
    REQUIRE_CHAIN_DEMO();
    DemoBoard board("chain-commands", "demo-chain.fcd");
    const std::vector<uint8_t> data = PatternBytes(4096, 7);
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), data));

    RunResult t = board.Run({"T"});
    EXPECT_EQ(t.status, 0) << t.out;
    // Compares the whole tail instead of searching in it, so a chain listing printed without -d,
    // or any other text between the check and the success line, fails the test.
    EXPECT_EQ(From(t.out, "\n[Check Device ID]"), kCheck + "\n>>> SUCCESS <<<\n");
    EXPECT_CLEAN(board);
    // T reads the ID codes and instruction lengths without entering EXTEST, so 0 is the right
    // count even for a successful run.
    EXPECT_EQ(ExtestEntries(board), 0);

    RunResult a = board.Run({"A", "-v", "-f", "in.bin", "-s", "65536"});
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_NE(a.out.find(kCheck), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("\n[Verify]\n"), std::string::npos);
    EXPECT_CLEAN(board);
    // Shows that the count does rise when the flash is programmed, which gives the expectations of
    // 0 elsewhere in these tests their meaning.
    EXPECT_GT(ExtestEntries(board), 0);

    RunResult r = board.Run({"R", "-f", "out.bin", "-s", "65536", "-l", "4096"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(board.File("out.bin")), data);
    EXPECT_CLEAN(board);

    RunResult v = board.Run({"V", "-f", "in.bin", "-s", "65536"});
    EXPECT_EQ(v.status, 0) << v.out;
    EXPECT_CLEAN(board);

    RunResult e = board.Run({"E", "-v", "-s", "65536", "-l", "4096"});
    EXPECT_EQ(e.status, 0) << e.out;
    EXPECT_CLEAN(board);
    const std::vector<uint8_t> image = board.ImageBytes();
    ASSERT_EQ(image.size(), static_cast<size_t>(DemoBoard::kFlashSize));
    // The whole image is checked, not just the 4096 bytes at 65536, so a byte that A put outside
    // the erased range would show up too. ASSERT stops at the first wrong byte instead of
    // reporting each one.
    for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(image[i], 0xFF) << i;
    EXPECT_EQ(t.err + a.err + r.err + v.err + e.err, "");
}

// Each case starts from the correct chain board and spoils one thing. A change in [Chain] alters
// what the tool is told, a change in [Simulator] alters the devices that are really there, so a
// mismatch can be made from either side.
TEST(ChainCommands, AWrongDescriptionStopsBeforeAnyExtest) {
    REQUIRE_CHAIN_DEMO();
    struct Case {
        const char* name;
        std::function<void(DemoBoard&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"wrong Position",
         [](DemoBoard& b) {
             // Moves the target to position 0 and renumbers the others as members 1 and 2. The
             // lengths still add up to 18 (8 + 6 + 4), so the total cannot give the mistake away;
             // the ID code does, since the device nearest TDO answers 0x1BF06001 where the
             // target's 0x1B6011AB is expected.
             b.Remove("Chain", "Member2");
             b.Set("Chain", "Position", "0");
             b.Remove("Chain", "Member0");
             b.Set("Chain", "Member1", "6,0x1BF06001");
             b.Set("Chain", "Member2", "4,0x0B5A7001");
         },
         "Scan chain member 0 (Device=" + std::string(BSRFLASH_SOURCE_DIR) +
             "/examples/demo.bsd): ID CODE ERROR (0x1BF06001) Should Be 0x1B6011AB !\n"},
        {"wrong member instruction length", [](DemoBoard& b) { b.Set("Chain", "Member0", "5,0x1BF06001"); },
         "Scan chain ERROR: total instruction length is 18 bits, the FCD file describes 17: member 0 "
         "(Member0=5,0x1BF06001) has 6 instruction bits, not 5 !\n"},
        {"missing member", [](DemoBoard& b) { b.Set("Chain", "Member3", "3"); },
         "Scan chain ERROR: the cable sees 3 devices, the FCD file describes 4: member 3 (Member3=3) is missing !\n"},
        {"a device not described",
         [](DemoBoard& b) { b.Remove("Chain", "Member2"); },
         "Scan chain ERROR: the cable sees 3 devices, the FCD file describes 2: device 2 (ID 0x0B5A7001) is not "
         "described !\n"},
        {"two devices not described",
         [](DemoBoard& b) {
             // The board now has four devices and the description two. The expected message says
             // "at least 3", not 4, and names only device 2, the first one beyond the description;
             // the case before, with a single extra device, gets an exact count.
             b.Remove("Chain", "Member2");
             b.Set("Simulator", "Member3", "3");
         },
         "Scan chain ERROR: the cable sees at least 3 devices, the FCD file describes 2: device 2 (ID 0x0B5A7001) is "
         "not described !\n"},
        {"member missing on the board", [](DemoBoard& b) { b.Remove("Simulator", "Member2"); },
         "Scan chain ERROR: the cable sees 2 devices, the FCD file describes 3: member 2 (Member2=4,0x0B5A7001) is "
         "missing !\n"},
        {"unexpected ID code", [](DemoBoard& b) { b.Set("Simulator", "Member0", "6,0x2BF06001"); },
         "Scan chain member 0 (Member0=6,0x1BF06001): ID CODE ERROR (0x2BF06001) Should Be 0x1BF06001 !\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index of the case, from 0 to 6, gives each board its own name. The subtraction is
        // valid only because c is a reference into the vector; with a copy the two pointers would
        // be unrelated.
        DemoBoard board(std::string("chain-wrong-") + std::to_string(&c - cases.data()), "demo-chain.fcd");
        c.change(board);
        ASSERT_TRUE(WriteBytes(board.File("in.bin"), PatternBytes(256, 3)));
        // A would erase and program if it got past the check, T would not; both have to stop with
        // the same message.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"A", "-v", "-f", "in.bin"}, std::vector<std::string>{"T"}}) {
            RunResult run = board.Run(args);
            EXPECT_EQ(run.status, 1) << run.out;
            const std::string tail = From(run.out, "\n[Check Device ID]\n");
            // Cuts the output before the detected chain, which is looked at separately below. The
            // blank line belongs to that heading, so what remains ends with the newline of the
            // message itself.
            EXPECT_EQ(tail.substr(0, tail.find("\n[Detect Scan Chain]")),
                      "\n[Check Device ID]\nGet ID Register ... " + c.message)
                << run.out;
            EXPECT_NE(run.out.find("FCD lines that describe it:\n[Chain]\n"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("\n[Erase"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("\n[Write"), std::string::npos) << run.out;
            // The output above shows that no erase or write step was announced; the board's own
            // log confirms that nothing reached the flash.
            EXPECT_NE(ReadTextFile(board.Log()).find("0 words programmed, 0 sectors erased, 0 faults"), std::string::npos)
                << ReadTextFile(board.Log());
            // A result of -1 fails here too, so the log must really contain the chain line.
            EXPECT_EQ(ExtestEntries(board), 0) << ReadTextFile(board.Log());
        }
    }
}

// Members of 6 and 4 instruction bits described as 5 and 5: the total fits, but the target's
// register would begin inside member 0's. E and W are refused before any EXTEST (without the
// check the target never leaves BYPASS and both report success), the flash keeps its data, and
// the right split still works.
TEST(ChainCommands, AWrongSplitOfTheRightTotalIsRefused) {
    REQUIRE_CHAIN_DEMO();
    DemoBoard board("chain-wrong-split", "demo-chain.fcd");
    const std::vector<uint8_t> data = PatternBytes(1024, 9);
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), data));
    // Puts known data in the flash first, so that the comparison after each refused command would
    // notice an erase or a write. ASSERT, because without that data the comparison would prove
    // little.
    RunResult a = board.Run({"A", "-f", "in.bin"});
    ASSERT_EQ(a.status, 0) << a.out;
    const std::vector<uint8_t> before = board.ImageBytes();

    // 5 + 8 + 5 is 18, just like 6 + 8 + 4, and the ID codes are still the right ones, so neither
    // the total nor the IDs reveal the error. What does is the 01 that each instruction register
    // captures in its two lowest bits: the target's is expected at bit 5 but sits at bit 6.
    board.Set("Chain", "Member0", "5,0x1BF06001");
    board.Set("Chain", "Member2", "5,0x0B5A7001");
    const std::string message =
        "Get ID Register ... Scan chain ERROR: the instruction registers captured no ...01 at bit 5, where the FCD "
        "file's instruction lengths begin member 1 (Device=" + std::string(BSRFLASH_SOURCE_DIR) +
        "/examples/demo.bsd): member 0 (Member0=5,0x1BF06001) has 6 instruction bits, not 5, member 2 "
        "(Member2=5,0x0B5A7001) has 4 instruction bits, not 5 !\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"E"}, std::vector<std::string>{"W", "-f", "in.bin", "-s", "65536"}}) {
        SCOPED_TRACE(args[0]);
        RunResult run = board.Run(args);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find("\n[Check Device ID]\n" + message), std::string::npos) << run.out;
        // The refusal also prints the correct split, ready to be put into the FCD file.
        EXPECT_NE(run.out.find("Member0=6,0x1BF06001\nMember2=4,0x0B5A7001\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("SUCCESS"), std::string::npos) << run.out;
        EXPECT_CLEAN(board);
        EXPECT_EQ(ExtestEntries(board), 0) << ReadTextFile(board.Log());
        EXPECT_EQ(board.ImageBytes(), before);
    }

    // With only the two lengths put back, the same board accepts E, so the refusals above came
    // from the split and from nothing else.
    board.Set("Chain", "Member0", "6,0x1BF06001");
    board.Set("Chain", "Member2", "4,0x0B5A7001");
    RunResult e = board.Run({"E", "-l", "8192"});
    EXPECT_EQ(e.status, 0) << e.out;
    EXPECT_CLEAN(board);
    const std::vector<uint8_t> erased = board.ImageBytes();
    ASSERT_EQ(erased.size(), static_cast<size_t>(DemoBoard::kFlashSize));
    // Only the first 1024 bytes held the pattern, so these are the ones that show the erase took
    // place.
    for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(erased[i], 0xFF) << i;
}

// The same listing is expected in three situations: a description that lacks the neighbours, one
// with a wrong length, and a correct one. In the first two it is followed directly by the stop
// line, in the last by the success line.
TEST(ChainCommands, TestWithDebugShowsTheDetectedChainAndItsFcdLines) {
    REQUIRE_CHAIN_DEMO();
    const std::string bsdl = std::string(BSRFLASH_SOURCE_DIR) + "/examples/demo.bsd";
    const std::string detected =
        "\n[Detect Scan Chain]\n"
        "Detected scan chain: 3 devices, total instruction length 18 bits\n"
        " Device 0: ID code 0x1BF06001\n"
        " Device 1: ID code 0x1B6011AB\n"
        " Device 2: ID code 0x0B5A7001\n"
        "FCD lines that describe it:\n"
        "[Chain]\n"
        "Device=" + bsdl + "\n"
        "Position=1\n"
        "Member0=6,0x1BF06001\n"
        "Member2=4,0x0B5A7001\n";
    // The FCD file knows the target alone; the board has the three devices.
    {
        DemoBoard board("chain-detect-single");
        // Only [Simulator] gets the neighbours, so the description stays that of a lone target.
        // The first element spells out the pair type because the list's element type is deduced
        // from it; the bare braces after it could not supply one.
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"Position", "1"},
                                         {"Member0", "6,0x1BF06001"},
                                         {"Member2", "4,0x0B5A7001"}})
            board.Set("Simulator", key, value);
        RunResult plain = board.Run({"T"});
        EXPECT_EQ(plain.status, 1);
        EXPECT_EQ(plain.out.find("[Detect Scan Chain]"), std::string::npos) << "a chain of one prints as it did";
        RunResult debug = board.Run({"T", "-d"});
        EXPECT_EQ(debug.status, 1) << debug.out;
        EXPECT_NE(debug.out.find(detected + "*** STOP ***\n"), std::string::npos) << debug.out;
    }
    // Described with a wrong instruction length: the check shows the chain once.
    {
        DemoBoard board("chain-detect-wrong", "demo-chain.fcd");
        // Describes 6 + 8 + 7 = 21 bits where the chain has 18, and gives no ID code for the
        // member.
        board.Set("Chain", "Member2", "7");
        RunResult debug = board.Run({"T", "-d"});
        EXPECT_EQ(debug.status, 1) << debug.out;
        EXPECT_NE(debug.out.find(detected + "*** STOP ***\n"), std::string::npos) << debug.out;
        // The search for a second heading starts one character past the first, whose presence the
        // expectation above has established.
        const size_t first = debug.out.find("[Detect Scan Chain]");
        EXPECT_EQ(debug.out.find("[Detect Scan Chain]", first + 1), std::string::npos);
    }
    // Described rightly: T -d succeeds and still shows it.
    {
        DemoBoard board("chain-detect-right", "demo-chain.fcd");
        RunResult debug = board.Run({"T", "-d"});
        EXPECT_EQ(debug.status, 0) << debug.out;
        EXPECT_NE(debug.out.find(kCheck + detected + "\n>>> SUCCESS <<<\n"), std::string::npos) << debug.out;
        EXPECT_CLEAN(board);
    }
}

TEST(ChainCommands, AMemberWithoutIdcode) {
    REQUIRE_CHAIN_DEMO();
    DemoBoard board("chain-no-idcode", "demo-chain.fcd");
    // A value without a comma gives the length alone. Setting it in both sections makes the device
    // lack an ID code and the description agree with that, so this is a valid chain and the total
    // stays at 18 bits.
    for (const char* section : {"Chain", "Simulator"}) board.Set(section, "Member2", "4");
    RunResult t = board.Run({"T", "-d"});
    EXPECT_EQ(t.status, 0) << t.out;
    EXPECT_NE(t.out.find(" Member 2 (Member2=4) ... NO ID code available\n"
                         "Chain Instruction Length ... 18 bits\n"),
              std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find(" Device 2: no IDCODE\n"), std::string::npos) << t.out;
    // The suggested FCD lines leave the ID code out as well, so copying them gives a description
    // that matches the device.
    EXPECT_NE(t.out.find("Member0=6,0x1BF06001\nMember2=4\n"), std::string::npos) << t.out;
    EXPECT_CLEAN(board);
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), PatternBytes(512, 5)));
    // Goes beyond the check: programming and verifying must also work past a neighbour that has no
    // ID code.
    RunResult a = board.Run({"A", "-v", "-f", "in.bin", "-s", "8192"});
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_CLEAN(board);
    // Described with an ID code it does not have: named, before any EXTEST.
    board.Set("Chain", "Member2", "4,0x0B5A7001");
    RunResult wrong = board.Run({"A", "-v", "-f", "in.bin", "-s", "8192"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.out.find("Get ID Register ... Scan chain member 2 (Member2=4,0x0B5A7001): answers without IDCODE, "
                             "Should Be 0x0B5A7001 !\n"),
              std::string::npos)
        << wrong.out;
    // The successful A on this same board programmed the flash, so 0 holds only if the log speaks
    // of the latest run alone.
    EXPECT_EQ(ExtestEntries(board), 0);
}

TEST(ChainCommands, AMemberFromItsBsdlFile) {
    REQUIRE_CHAIN_DEMO();
    DemoBoard board("chain-bsdl-member", "demo-chain.fcd");
    const std::string bsdl = std::string(BSRFLASH_SOURCE_DIR) + "/examples/demo.bsd";
    // Member 2 becomes a second device of the target's type, its length and ID code taken from the
    // BSDL file instead of the value. The total is therefore 6 + 8 + 8 = 22 bits, and members 1
    // and 2 report the same ID code.
    for (const char* section : {"Chain", "Simulator"}) board.Set(section, "Member2", bsdl);
    RunResult t = board.Run({"T"});
    EXPECT_EQ(t.status, 0) << t.out;
    EXPECT_NE(t.out.find("Parse BSDL file " + bsdl + " (Member2) ... OK\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find(" Member 2 (Member2=" + bsdl + ") ... ID Code Correct 0x1B6011AB\n"
                         "Chain Instruction Length ... 22 bits\n"),
              std::string::npos)
        << t.out;
    EXPECT_CLEAN(board);
    // A member whose BSDL file is missing stops the setup as the target's would.
    board.Set("Chain", "Member2", board.File("none.bsd"));
    // Only the description names the absent file; the simulated device keeps its valid one, so the
    // failure comes from reading the [Chain] entry. The message gives the key, Member2, beside the
    // path, which tells it apart from the target's own BSDL file.
    RunResult missing = board.Run({"T"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("Parse BSDL file " + board.File("none.bsd") + " (Member2) ... Get BSDL ERROR ! - " +
                               board.File("none.bsd") + ": No such file or directory Failed\n"),
              std::string::npos)
        << missing.out;
}

}  // namespace
