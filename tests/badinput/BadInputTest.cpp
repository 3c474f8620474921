// What the tool prints and returns for each kind of bad input, through the built binary in a
// scratch directory of its own. Each case starts from the test board (data/board.fcd and
// data/board.bsd), changes one thing and checks the end of the output and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/ExpectedTexts.h"
#include "support/RunBinary.h"

namespace {

// Runs the built tool on deliberately broken input and compares its exit status, error stream and
// the end of its output with what is expected. A table row holds edits to the test board's files,
// extra files and arguments; RunCase lays them out in a scratch directory, starts the tool there
// and checks the result. Small builders such as FcdCase and BsdlCase add the output that the rows
// of a table share. Tests whose expected text holds the scratch path, or that need huge files,
// FIFOs or refused permissions, are written out by hand on the same layout step.
const std::string kDataDir = BSRFLASH_SOURCE_DIR "/tests/badinput/data";

// One change to a text file: the first occurrence of `find` becomes `replace`.
struct Edit {
    // Matched as plain text, line ends included: finding "A2=P3\n" and replacing it with nothing
    // removes the whole line, while "WR=P14" replaced by "WR=" keeps the key with an empty value.
    std::string find;
    std::string replace;
};

// The defaults describe a T run on the unchanged board that fails with status 1, so a row names
// just what differs. Rows use designated initializers, which must follow the order of the members
// here; moving a member breaks the rows that name it out of turn.
struct BadInputCase {
    std::string name{};
    std::vector<Edit> fcdEdits{};
    std::vector<Edit> bsdlEdits{};
    std::string fcdExtra{};  // sections added to the FCD file before the default cable
    std::vector<std::string> args = {"T", "-c", "board.fcd"};
    std::string tail{};             // the output must end with this
    int status = 1;                 // as the shell sees it (-1 is 255)
    // On the simulated board, whose flash image starts as kImage; with `keepsImage` the run
    // must leave it as it was.
    bool simBoard = false;
    // Needs `simBoard`, because flash.bin is written for the simulated board alone and RunCase
    // reads it back after the run.
    bool keepsImage = false;
    std::vector<std::pair<std::string, std::string>> files{};  // more files in the directory
};

// The simulated board's flash before a run: 16 bytes, none of them erased.
const std::string kImage = "0123456789abcdef";

// GoogleTest finds this by argument-dependent lookup and uses it to show a parameter in its
// messages. Without it a failure would print the raw bytes of the struct.
void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest builds the test's name from this, so a case name may hold letters, digits and
// underscores alone and must be unique within its table.
std::string CaseName(const ::testing::TestParamInfo<BadInputCase>& info) { return info.param.name; }

// Edits are applied in order, each to the result of the one before. With the edits D0=P5 to D0=P1
// and then A0=P1 to A0=P12, the second one frees the pin that the first one gave to D0.
std::string Apply(std::string text, const std::vector<Edit>& edits) {
    for (const Edit& edit : edits) {
        const size_t at = text.find(edit.find);
        // An edit that matches nothing would leave the board intact and the case would test
        // something else, so it counts as a failure that names the text. The check below it is
        // still needed: EXPECT does not stop the function, and replace at npos would throw.
        EXPECT_NE(at, std::string::npos) << "not in the test board's file: " << edit.find;
        if (at != std::string::npos) text.replace(at, edit.find.size(), edit.replace);
    }
    return text;
}

// Lays out the test board in `dir` with the case's changes. Unless the case names its own cable
// or runs on the simulated board, the cable is a ppdev node that does not exist, so that no run
// ever reaches real hardware.
void LayOutBoard(const ScratchDir& dir, const BadInputCase& c) {
    // The board file in the source tree is read and edited in memory; the changed text goes into
    // the scratch directory alone.
    std::string fcd = Apply(ReadTextFile(kDataDir + "/board.fcd"), c.fcdEdits);
    // The order of the appended sections matters: the case's own come first, then the simulated
    // board's, then the ppdev cable. A case that brings its own Cable section, such as Driver=usb,
    // must be met before the default at the end.
    fcd += c.fcdExtra;
    if (c.simBoard) {
        fcd += "\n[Cable]\nDriver=sim\n\n[Simulator]\nImage=flash.bin\n";
        ASSERT_TRUE(WriteTextFile(dir.File("flash.bin"), kImage));
    }
    // Appended in every case, the simulated board included, where the earlier Driver=sim is the
    // one that counts. The device path lies in the scratch directory, where nothing creates that
    // file.
    fcd += "\n[Cable]\nDriver=ppdev\nDevice=" + dir.File("no-such-port") + "\n";
    for (const auto& [name, content] : c.files) ASSERT_TRUE(WriteTextFile(dir.File(name), content));
    ASSERT_TRUE(WriteTextFile(dir.File("board.fcd"), fcd));
    ASSERT_TRUE(WriteTextFile(dir.File("board.bsd"), Apply(ReadTextFile(kDataDir + "/board.bsd"), c.bsdlEdits)));
}

// The common body of the table tests: lay out, run, compare. Only the end of the output is
// compared, so a row need not repeat the banner and the steps that went well before the failure.
void RunCase(const BadInputCase& c, const std::string& dirName) {
    ScratchDir dir(dirName);
    LayOutBoard(dir, c);
    // The scratch directory is the tool's working directory, which is why the rows can use bare
    // names such as board.fcd and expect the same bare names in the messages.
    RunResult run = RunBsrflash(c.args, dir.path());
    EXPECT_EQ(run.status, c.status);
    // Guards the subtraction on the next line. With 10 characters of output and a tail of 30 the
    // unsigned difference would wrap to a huge position and substr would throw, hiding the output
    // that explains the failure.
    ASSERT_GE(run.out.size(), c.tail.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - c.tail.size()), c.tail) << run.out;
    // Failures are reported on standard output, so anything on the error stream is unexpected.
    EXPECT_EQ(run.err, "");
    if (c.keepsImage) {
        EXPECT_EQ(ReadTextFile(dir.File("flash.bin")), kImage);
    }
}

const std::vector<std::string> kTest = {"T", "-c", "board.fcd"};
// The last thing printed in the cases that end with it. Some messages have no line end of their
// own, and then this follows them directly, as in "NO Flash Block*** STOP ***".
const std::string kStop = "*** STOP ***\n";
// As the tail starts with this heading, nothing may be printed between it and the expected
// message. That is what shows the reading stopped at the first bad item without reporting others.
const std::string kFcdHeading = "\n[Setup FCD File]\n";
// It ends without a line break because the result, whether OK or an error, is written on the same
// line.
const std::string kBsdlLine = "\n[Setup Scan Chain]\nParse BSDL file board.bsd ... ";

// ---- the command line ----------------------------------------------------------------------

class CommandLine : public ::testing::TestWithParam<BadInputCase> {};
// The refused command lines end with the full usage text instead of the STOP line. The board is
// laid out here too, so a missing file cannot be the reason for the refusal.
TEST_P(CommandLine, IsRefusedWithUsage) { RunCase(GetParam(), "cmdline"); }

const std::string& kUsage = kUsageText;

// The status 255 is a return value of -1 seen through the shell's eight bits. In
// OptionWithoutValue the -l is the last argument, so there is no word left for it to take.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        BadInputCase{.name = "NoCommand", .args = {}, .tail = "Too few parameters !\n\n" + kUsage, .status = 255},
        BadInputCase{.name = "UnknownOption", .args = {"T", "-debug"}, .tail = "Unknown option !\n\n" + kUsage, .status = 255},
        BadInputCase{.name = "OptionWithoutValue",
                     .args = {"W", "-c", "board.fcd", "-l"},
                     .tail = "Missing value of option !\n\n" + kUsage,
                     .status = 255}),
    CaseName);

// ---- the FCD file --------------------------------------------------------------------------

class FcdFile : public ::testing::TestWithParam<BadInputCase> {};
TEST_P(FcdFile, StopsAtTheFirstBadItem) { RunCase(GetParam(), "fcd"); }

// For a single fault in the FCD file. The message is given with its line end where the tool prints
// one, because STOP is joined to it as it stands.
BadInputCase FcdCase(std::string name, std::vector<Edit> edits, std::string message) {
    return {.name = std::move(name), .fcdEdits = std::move(edits), .tail = kFcdHeading + message + kStop};
}

// Several rows sit just past a limit. The three pairs of WriteCmd plus six more make nine where
// eight fit, and so do the one pair of Block plus eight. The 1024-character path is one over 1023.
// AddrWidth=31 with a data width of 1 means 2^31 bytes, or 2 GiB. FileOverAMiB starts with a valid
// Device line, so that its size is the reason for the refusal. The last row's frequency passes the
// FCD checks and is refused when the port is opened, so its tail starts there.
INSTANTIATE_TEST_SUITE_P(
    Table, FcdFile,
    ::testing::Values(
        BadInputCase{.name = "MissingFile",
                     .args = {"T", "-c", "nothere.fcd"},
                     .tail = kFcdHeading + "No BSDL in FCD ! - nothere.fcd: No such file or directory\n" + kStop},
        BadInputCase{.name = "FileIsADirectory",
                     .args = {"T", "-c", "."},
                     .tail = kFcdHeading + "No BSDL in FCD ! - .: Is a directory\n" + kStop},
        FcdCase("NotAnIniFile", {{"[Chain]", "\x7f" "ELF\x01\x02"}}, "No BSDL in FCD !\n"),
        FcdCase("DeviceMissing", {{"Device=board.bsd\n", ""}}, "No BSDL in FCD !\n"),
        FcdCase("DeviceEmpty", {{"Device=board.bsd", "Device=  "}}, "No BSDL in FCD !\n"),
        FcdCase("AddrWidthMissing", {{"AddrWidth=4\n", ""}}, "Flash Map ERROR\n"),
        FcdCase("AddrWidthNotANumber", {{"AddrWidth=4", "AddrWidth=four"}}, "Flash Map ERROR\n"),
        FcdCase("AddrWidthNegative", {{"AddrWidth=4", "AddrWidth=-4"}}, "Flash Map ERROR\n"),
        FcdCase("FlashOf2GiB", {{"AddrWidth=4", "AddrWidth=31"}}, "Flash Map ERROR\n"),
        FcdCase("DataWidthZero", {{"DataWidth=1", "DataWidth=0"}}, "Flash Map ERROR\n"),
        FcdCase("DataWidthOver4", {{"DataWidth=1", "DataWidth=5"}}, "Flash Map ERROR\n"),
        FcdCase("WriteCmdMissing", {{"WriteCmd=555,AA,2AA,55,555,A0\n", ""}}, "NO Flash Write Command\n"),
        FcdCase("EraseCmdEmpty", {{"EraseCmd=555,AA,2AA,55,555,80,555,AA,2AA,55,0,30", "EraseCmd="}},
                "NO Flash Erase Command"),
        FcdCase("EraseDelayNegative", {{"EraseDelay=0", "EraseDelay=-100"}}, "Negative Flash Erase Delay !\n"),
        FcdCase("WriteDelayNegative", {{"EraseDelay=0", "EraseDelay=0\nWriteDelay=-20"}},
                "Negative Flash Write Delay !\n"),
        FcdCase("WriteDelayOverASecond", {{"EraseDelay=0", "EraseDelay=0\nWriteDelay=1000001"}},
                "Bad Flash Write Delay !\n"),
        FcdCase("EraseDelayOverTenMinutes", {{"EraseDelay=0", "EraseDelay=99999999999"}},
                "Too Long Flash Erase Delay ! - EraseDelay=99999999999: at most 600000 ms (10 minutes)\n"),
        FcdCase("WriteCmdOfNinePairs",
                {{"WriteCmd=555,AA,2AA,55,555,A0", "WriteCmd=555,AA,2AA,55,555,A0,1,1,2,2,3,3,4,4,5,5,6,6"}},
                "Too Many Flash Command Cycles ! - WriteCmd holds more than 8 pairs\n"),
        FcdCase("BlockOfNinePairs", {{"Block=8,2", "Block=8,2,1,1,2,1,3,1,4,1,5,1,6,1,7,1,8,1"}},
                "Too Many Flash Blocks ! - Block holds more than 8 pairs\n"),
        FcdCase("BsdlPathOverTheLimit", {{"Device=board.bsd", "Device=" + std::string(1024, 'p')}},
                "BSDL Path TOO Long ! - Device: more than 1023 characters\n"),
        BadInputCase{.name = "FileOverAMiB",
                     .args = {"T", "-c", "big.fcd"},
                     .tail = kFcdHeading + "No BSDL in FCD ! - big.fcd: larger than 1048576 bytes\n" + kStop,
                     .files = {{"big.fcd", "[Chain]\nDevice=board.bsd\n" + std::string(1024 * 1024, ';')}}},
        FcdCase("BlockMissing", {{"Block=8,2\n", ""}}, "NO Flash Block"),
        FcdCase("AddressLineMissing", {{"A2=P3\n", ""}}, "Miss Flash Address Map"),
        FcdCase("DataLineMissing", {{"D5=P10\n", ""}}, "Miss Flash Data Map"),
        FcdCase("RdMissing", {{"RD=P13\n", ""}}, "NO Flash RD Map"),
        FcdCase("WrEmpty", {{"WR=P14", "WR="}}, "NO Flash WR Map"),
        FcdCase("CsMissing", {{"CS=P15\n", ""}}, "NO Flash CS Map"),
        BadInputCase{.name = "UnknownCableDriver", .fcdExtra = "\n[Cable]\nDriver=usb\n",
                     .tail = kFcdHeading + "Unknown Cable Driver !\n" + kCableDriversLine + kStop},
        BadInputCase{.name = "BadCableAddress", .fcdExtra = "\n[Cable]\nAddress=0x37G\n",
                     .tail = kFcdHeading + "Bad Cable Address !\n" + kStop},
        BadInputCase{.name = "CableAddressPastTheIoSpace", .fcdExtra = "\n[Cable]\nDriver=parport\nAddress=0xFFFF\n",
                     .tail = kFcdHeading + "Bad Cable Address !\n" + kStop},
        BadInputCase{.name = "BadCablePort", .fcdExtra = "\n[Cable]\nDriver=remote\nPort=70000\n",
                     .tail = kFcdHeading + "Bad Cable Port !\n" + kStop},
        BadInputCase{.name = "BadFtdiFrequency", .fcdExtra = "\n[Cable]\nDriver=ftdi\nFrequency=6MHz\n",
                     .tail = kFcdHeading + "Bad Cable Frequency !\n" + kStop},
        BadInputCase{.name = "BadFtdiVid", .fcdExtra = "\n[Cable]\nDriver=ftdi-sim\nVid=ftdi\n",
                     .tail = kFcdHeading + "Bad Cable Vid !\n" + kStop},
        BadInputCase{.name = "UnknownFtdiLayout", .fcdExtra = "\n[Cable]\nDriver=ftdi\nLayout=olimex\n",
                     .tail = kFcdHeading + "Unknown Cable Layout !\nCable layouts: olimex-arm-usb-tiny-h, "
                                           "olimex-arm-usb-ocd-h, digilent-hs2, digilent-hs3, digilent-smt2, ft232h, "
                                           "ft2232h-mini-module, tigard, bus-blaster, tumpa, flyswatter2, jtagkey !\n" +
                                           kStop},
        BadInputCase{.name = "FtdiFrequencyAboveEveryChip",
                     .fcdExtra = "\n[Cable]\nDriver=ftdi-sim\nFrequency=40000000\n",
                     .tail = "Cannot open JTAG port: Cable Frequency 40000000 Hz is out of range for this chip (457 Hz "
                             "to 30 MHz) !\n" + kStop}),
    CaseName);

// The chain keys beside Device, with the key named.
BadInputCase ChainCase(std::string name, std::string keys, std::string message) {
    // The keys go directly behind the Device line, which puts them in the same section; text added
    // at the end of the file would fall under another one.
    return FcdCase(std::move(name), {{"Device=board.bsd\n", "Device=board.bsd\n" + keys}}, std::move(message));
}

// The chain is numbered from 0 and the target takes the place Position names, 0 by default.
// Member2 alone therefore implies places 0 to 2 with 1 undescribed. One member plus the target
// makes two places, 0 and 1, so Position=2 lies outside. Length 33 is one over the limit, and ID
// code 0x2 is binary 10, with bit 0 clear.
INSTANTIATE_TEST_SUITE_P(
    ChainKeys, FcdFile,
    ::testing::Values(
        ChainCase("MemberPlaceLeftOut", "Member2=4\n",
                  "Chain key Member1 is missing: with Member2 every place from 0 to 2 but the target's (Position=0) "
                  "needs a Member key !\n"),
        ChainCase("PositionOutsideTheChain", "Position=2\nMember0=4\n",
                  "Chain key Position=2 is outside the chain of members 0 to 1 !\n"),
        ChainCase("MemberAtTheTargetsPlace", "Member0=4\n",
                  "Chain key Member0 describes member 0, the target's place (Position=0, the Device) !\n"),
        ChainCase("MemberLengthOver32", "Member1=33\n",
                  "Chain key Member1 wants an instruction length of 1 to 32, not 33 !\n"),
        ChainCase("MemberIdCodeEven", "Member1=4,0x2\n",
                  "Chain key Member1: ID code 0x2 has bit 0 clear, but every ID code ends in 1 !\n")),
    CaseName);

// ---- the BSDL file -------------------------------------------------------------------------

class BsdlFile : public ::testing::TestWithParam<BadInputCase> {};
// These failures come after the FCD file has been accepted, so each row keeps that file valid
// apart from the paths that name BSDL files.
TEST_P(BsdlFile, FailsTheScanChainSetup) { RunCase(GetParam(), "bsdl"); }

// `line`: the line of the file where the reader stopped, which the failure names (0: none).
BadInputCase BsdlCase(std::string name, std::vector<Edit> edits, std::string messages, int line, int status = 1) {
    const std::string where = line > 0 ? ", line " + std::to_string(line) : "";
    // `messages` is whatever the reader printed before giving up, run together without separators.
    // One fault can set off several, as in "Unknown Standard !Instruction Register ERROR !", and
    // all of them must match in that order.
    return {.name = std::move(name), .bsdlEdits = std::move(edits),
            .tail = kBsdlLine + messages + "Get BSDL ERROR ! - board.bsd" + where + "Failed\n" + kStop,
            .status = status};
}

// The test board's BSDL text from `marker` to its end.
std::string FromOn(const std::string& marker) {
    // Used to cut the file off at a given place, by replacing this text with nothing.
    const std::string text = ReadTextFile(kDataDir + "/board.bsd");
    const size_t at = text.find(marker);
    // When the marker is gone from the file, the marker itself is returned. Apply then fails to
    // find it as well and reports it, where an empty string would match at once and change
    // nothing.
    return at == std::string::npos ? marker : text.substr(at);
}

// The entry for cell 24, the highest number in a boundary register of 25 cells, 0 to 24. It must
// match the text in board.bsd exactly, as several rows search for it.
const std::string kLastCell = "\"24 (BC_1, NCS, OUTPUT2, 1)\"";

INSTANTIATE_TEST_SUITE_P(
    Syntax, BsdlFile,
    ::testing::Values(
        BadInputCase{.name = "MissingFile",
                     .fcdEdits = {{"Device=board.bsd", "Device=nothere.bsd"}},
                     .tail = "\n[Setup Scan Chain]\nParse BSDL file nothere.bsd ... "
                             "Get BSDL ERROR ! - nothere.bsd: No such file or directory Failed\n" + kStop},
        BadInputCase{.name = "PathIsADirectory",
                     .fcdEdits = {{"Device=board.bsd", "Device=."}},
                     .tail = "\n[Setup Scan Chain]\nParse BSDL file . ... Get BSDL ERROR ! - .: Is a directory Failed\n" + kStop},
        BadInputCase{.name = "MemberFileMissing",
                     .fcdEdits = {{"Device=board.bsd\n", "Device=board.bsd\nMember1=nothere.bsd\n"}},
                     .tail = kBsdlLine + "OK\nParse BSDL file nothere.bsd (Member1) ... "
                             "Get BSDL ERROR ! - nothere.bsd: No such file or directory Failed\n" + kStop},
        BsdlCase("EmptyFile", {{ReadTextFile(kDataDir + "/board.bsd"), ""}},
                 "Unknown Standard !Instruction Register ERROR !", 0),
        BsdlCase("EndsBeforeTheBoundaryRegister", {{FromOn("attribute BOUNDARY_LENGTH"), ""}}, "", 43),
        BsdlCase("PortWithoutColon", {{"TDO   : out bit;", "TDO   out bit;"}},
                 "Port Description ERROR !Unknown Standard !Instruction Register ERROR !", 8),
        BsdlCase("OtherStandard", {{"STD_1149_1_1994.all", "STD_1149_1_2099.all"}},
                 "Unknown Standard !Instruction Register ERROR !", 15),
        BsdlCase("UnknownPackage", {{"string := \"TQ20\"", "string := \"XX99\""}},
                 "Unknown Package !Instruction Register ERROR !", 73),
        BsdlCase("PinMapOfUndeclaredPort", {{"NCS : P15", "NCSX : P15"}},
                 "Pin Assignment Failure ! - NCSXInstruction Register ERROR !", 24),
        BsdlCase("NoBypassInstruction", {{"\"BYPASS (1111)\"", "\"BYPAS (1111)\""}}, "NO BYPASS Instruction !", 36),
        // A mismatch found by comparing tokens keeps its sign: -1 reaches the exit status.
        BsdlCase("OtherEntityName", {{"INSTRUCTION_LENGTH of TINYDEV", "INSTRUCTION_LENGTH of OTHER"}},
                 "Device Name Mismatch in Instruction Register Section", 31, 255),
        BsdlCase("CellCountDiffers", {{"entity is 25", "entity is 26"}}, "Miss Pin 1", 71),
        BsdlCase("Output2WithAStrongDisableResult", {{kLastCell, "\"24 (BC_1, NCS, OUTPUT2, X, 5, 1, Z)\""}}, "", 71),
        BsdlCase("CellOfUndeclaredPort", {{kLastCell, "\"24 (BC_1, NCX, OUTPUT2, 1)\""}},
                 "Unknown Port In Boundary Register ! - NCX", 71)),
    CaseName);

// Values just beyond what the reader accepts: an instruction length of 33 against 32, a boundary
// length of 65537 against 65536, and cell 25 in a register whose cells run from 0 to 24. The other
// rows overshoot clearly: a vector from 0 to 17000 has 17001 pins against 16384, and the port name
// of one S and 1100 E's has 1101 characters against 1023.
INSTANTIATE_TEST_SUITE_P(
    OverLimit, BsdlFile,
    ::testing::Values(
        BsdlCase("InstructionLongerThan32", {{"entity is 4;", "entity is 33;"}}, "Instruction Length ERROR !", 31),
        BsdlCase("BoundaryLengthOver65536", {{"entity is 25", "entity is 65537"}}, "Boundary Length ERROR !", 45),
        BsdlCase("CellNumberPastTheBoundaryLength", {{kLastCell, "\"25 (BC_1, NCS, OUTPUT2, 1)\""}},
                 "Cell Number ERROR !", 71),
        BsdlCase("ControlCellOutside",
                 {{"20 (BC_1, D(7), OUTPUT3, X, 5, 1, Z)", "20 (BC_1, D(7), OUTPUT3, X, 5000, 1, Z)"}},
                 "Cell Number ERROR !", 67),
        BsdlCase("MoreThan16384Pins", {{"SENSE : in bit", "SENSE : in bit_vector (0 to 17000)"}},
                 "Too Many Pins !Unknown Standard !Instruction Register ERROR !", 12),
        BsdlCase("TokenOver1023Characters", {{"SENSE : in bit", "S" + std::string(1100, 'E') + " : in bit"}},
                 "Token Too Long !Unknown Standard !Instruction Register ERROR !", 12)),
    CaseName);

// A BSDL file far larger than any device's description is refused before it is read.
TEST(BsdlFileLimits, FileOver64MiBIsRefused) {
    ScratchDir dir("bsdl-big");
    // Writes a valid board.bsd first, which is then only made longer. Its beginning stays
    // readable, so the size is the one thing left to refuse.
    LayOutBoard(dir, BadInputCase{});
    std::error_code error;
    // One byte more than the limit: 64 * 2^20 + 1 = 67108865, against the 67108864 named in the
    // message.
    std::filesystem::resize_file(dir.File("board.bsd"), (64u << 20) + 1, error);  // sparse
    if (error) GTEST_SKIP() << "no sparse files here";
    RunResult run = RunBsrflash({"T", "-c", "board.fcd"}, dir.path());
    EXPECT_EQ(run.status, 1);
    const std::string tail = kBsdlLine + "Get BSDL ERROR ! - board.bsd: larger than 67108864 bytes Failed\n" + kStop;
    ASSERT_GE(run.out.size(), tail.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
}

// More than 4096 bit_vector ports: each one past the table is reported, and the reading fails.
TEST(BsdlFileLimits, MoreThan4096GroupsAreRefused) {
    std::string ports;
    for (int i = 0; i < 4095; ++i) ports += "G" + std::to_string(i) + " : in bit_vector (0 to 0); ";
    BadInputCase c{.bsdlEdits = {{"SENSE : in bit", ports + "SENSE : in bit"}}};
    ScratchDir dir("groups");
    LayOutBoard(dir, c);
    RunResult run = RunBsrflash({"T", "-c", "board.fcd"}, dir.path());
    EXPECT_EQ(run.status, 1);
    const size_t first = run.out.find("Too Many Groups !");
    ASSERT_NE(first, std::string::npos) << run.out;
    // Searching again from one character after the first hit shows that the message was printed
    // exactly once. Twice would mean that the table holds fewer groups than 4096.
    EXPECT_EQ(run.out.find("Too Many Groups !", first + 1), std::string::npos) << "only the 4097th is past the table";
    const std::string tail = "Get BSDL ERROR ! - board.bsd, line 12" "Failed\n" + kStop;
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
}

// ---- the FCD's pins against the BSDL file ---------------------------------------------------

class PinMap : public ::testing::TestWithParam<BadInputCase> {};
// By this stage the FCD file and the BSDL file have both been read without error. What fails is
// the match between the two: a pin the package lacks, a wrong direction, or a pin used twice.
TEST_P(PinMap, FailsTheFlashPinMap) { RunCase(GetParam(), "pinmap"); }

// Edits the FCD file alone; the BSDL file stays as it is and decides what each pin can do.
BadInputCase PinCase(std::string name, std::vector<Edit> edits, std::string message) {
    return {.name = std::move(name), .fcdEdits = std::move(edits), .tail = "\n[Setup Flash Pin Map]\n" + message + kStop};
}

// The message repeats the key and value as written, so "P 13" with a blank is reported as it
// stands and not taken for P13. WrSameAsAddress gives WR the pin P3, which belongs to A2, and
// DataPinTwice gives D1 the pin of D0. DataPinOfTypeOut needs its second edit to move A0 away from
// P1; otherwise the pin would be in use twice and the row would no longer isolate the wrong
// direction.
INSTANTIATE_TEST_SUITE_P(
    Table, PinMap,
    ::testing::Values(PinCase("AddressPinNotInDevice", {{"A3=P4", "A3=P99"}}, "Miss Pin of Flash Address ! - A3=P99\n"),
                      PinCase("AddressPinOfTypeIn", {{"A3=P4", "A3=P20"}},
                              "Address Pin Type ERROR ! - A3=P20: direction PIN_IN\n"),
                      PinCase("DataPinNotInDevice", {{"D0=P5", "D0=Q5"}}, "Miss Pin of Flash Data ! - D0=Q5\n"),
                      PinCase("DataPinOfTypeOut", {{"D0=P5", "D0=P1"}, {"A0=P1", "A0=P12"}},
                              "Data Pin Type ERROR ! - D0=P1: direction PIN_OUT\n"),
                      PinCase("DataPinTwice", {{"D1=P6", "D1=P5"}}, "Data Pin Re-assigned ! - D1=P5\n"),
                      PinCase("RdNotInDevice", {{"RD=P13", "RD=P 13"}}, "NO Pin of Flash RD ! - RD=P 13\n"),
                      PinCase("WrSameAsAddress", {{"WR=P14", "WR=P3"}}, "WR Pin Re-assigned ! - WR=P3\n"),
                      PinCase("CsOfTypeIn", {{"CS=P15", "CS=P20"}}, "CS Pin Type ERROR ! - CS=P20: direction PIN_IN\n"),
                      // TDO is an output port without a boundary cell.
                      PinCase("WrWithoutBoundaryCells", {{"WR=P14", "WR=P19"}},
                              "WR Pin Type ERROR ! - WR=P19: no output cell\n")),
    CaseName);

// ---- the cable -----------------------------------------------------------------------------

const std::string kPortHeading = "\n[Setup JTAG Port]\nCannot open JTAG port: ";
// Follows the system's reason in brackets, so it starts with a semicolon and continues the same
// sentence. Both the missing device and the refused one end with it.
const std::string kPpdevHint =
    "; check that it exists and that you may use it (group lp), or use Driver=parport as root !\n";

#ifdef _WIN32
// Windows has no ppdev: the driver is refused, saying so.
TEST(Cable, PpdevIsRefusedOnWindows) {
    // Written by hand instead of as a table row because the expected message holds the path of the
    // scratch directory, which is known only when the test runs.
    ScratchDir dir("noport");
    LayOutBoard(dir, BadInputCase{});
    RunResult run = RunBsrflash({"T", "-c", "board.fcd"}, dir.path());
    EXPECT_EQ(run.status, 1);
    const std::string tail = kPortHeading + "driver ppdev (" + dir.File("no-such-port") +
                             ") is the Linux parallel-port device and does not exist on Windows; use "
                             "Driver=parport, which goes through the inpout driver !\n" + kStop;
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
}
#else
// Uses the layout unchanged: the default cable names a device in the scratch directory that was
// never created. The files are all valid, so opening the port is the first step that can fail, and
// the message must hold the full path and the system's reason.
TEST(Cable, MissingParallelPortDevice) {
    ScratchDir dir("noport");
    LayOutBoard(dir, BadInputCase{});
    RunResult run = RunBsrflash({"T", "-c", "board.fcd"}, dir.path());
    EXPECT_EQ(run.status, 1);
    const std::string tail = kPortHeading + "cannot open the parallel port device " + dir.File("no-such-port") +
                             " (No such file or directory)" + kPpdevHint + kStop;
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
}

// A device node the user may not open. Root may open any file of its own, so a root run uses a
// kernel file that refuses writing to everyone.
TEST(Cable, NoPermissionForTheParallelPort) {
    ScratchDir dir("noperm");
    std::string node = dir.File("parport0");
    ASSERT_TRUE(WriteTextFile(node, ""));
    // Takes away all rights on the node. That stops an ordinary user, but not root, which is why
    // the result is tried out below instead of being taken for granted.
    ASSERT_EQ(::chmod(node.c_str(), 0), 0);
    // Tries the node for reading and writing and accepts a refusal for lack of rights alone. A
    // missing file gives another errno and does not count. errno is looked at only when open has
    // failed, as close could change it.
    auto refused = [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDWR);
        if (fd >= 0) ::close(fd);
        return fd < 0 && errno == EACCES;
    };
    if (!refused(node)) node = "/sys/kernel/notes";
    // Reached with the kernel file when the scratch node could be opened. If that one is missing
    // or can be opened too, no "Permission denied" can be provoked and the test has nothing to
    // check.
    if (!refused(node)) GTEST_SKIP() << "no file here refuses this user";
    BadInputCase c;
    // The case's Cable section comes before the default one that LayOutBoard appends, so the tool
    // tries this node and not no-such-port.
    c.fcdExtra = "\n[Cable]\nDriver=ppdev\nDevice=" + node + "\n";
    LayOutBoard(dir, c);
    RunResult run = RunBsrflash({"T", "-c", "board.fcd"}, dir.path());
    EXPECT_EQ(run.status, 1);
    const std::string tail = kPortHeading + "cannot open the parallel port device " + node + " (Permission denied)" +
                             kPpdevHint + kStop;
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
}
#endif

// ---- the device, the range and the data file, on the simulated board -------------------------

class OnTheBoard : public ::testing::TestWithParam<BadInputCase> {};
// Most rows here run against the simulated board, so the tool gets past the port and talks to a
// device. They check where a command stops and, with `keepsImage`, that the flash holds the same
// 16 bytes afterwards.
TEST_P(OnTheBoard, StopsTheCommand) { RunCase(GetParam(), "board"); }

const std::string kIdLine = "\n[Check Device ID]\nGet ID Register ... ";
// The check of the device ends in a carriage return and a bell, which are part of the compared
// output. Rows that start with this text show that the device was accepted and that the failure
// came later.
const std::string kIdCorrect = kIdLine + "ID Code Correct 0x123450DD\n\r\a";

// Gives the three lines a command prints about its range. The arguments are unsigned, so a
// negative length appears wrapped: start 4 with length -5 ends at -1, shown as 0xFFFFFFFF, and the
// length itself as 0xFFFFFFFB.
std::string Range(uint32_t start, uint32_t end, uint32_t length) {
    // Large enough for the longest values: each line then takes 36 characters, so three of them
    // and the closing zero need 109.
    char text[160];
    std::snprintf(text, sizeof text, "Start From: %u (0x%X)\nEnd Before: %u (0x%X)\nTotal Byte: %u (0x%X)\n", start,
                  start, end, end, length, length);
    return text;
}

// The simulated device answers with another ID code than the BSDL file asks for. The write row
// supplies a good data file, so the code is the only thing that can stop it, and the image must be
// untouched.
INSTANTIATE_TEST_SUITE_P(
    WrongIdCode, OnTheBoard,
    ::testing::Values(
        BadInputCase{.name = "TestCommand",
                     .fcdExtra = "\n[Simulator]\nIdCode=0x22345678\n",
                     .tail = kIdLine + "ID CODE ERROR (0x22345678) Should Be 0x123450DD\n\r\a" + kStop,
                     .simBoard = true},
        BadInputCase{.name = "WriteCommand",
                     .fcdExtra = "\n[Simulator]\nIdCode=0x1234FFFF\n",
                     .args = {"W", "-c", "board.fcd", "-f", "data.bin"},
                     .tail = kIdLine + "ID CODE ERROR (0x1234FFFF) Should Be 0x123450DD\n\r\a" + kStop,
                     .simBoard = true,
                     .keepsImage = true,
                     .files = {{"data.bin", "ABCD"}}}),
    CaseName);

// The board's chain against section Chain: the member named, before any EXTEST, then what the
// cable shows.
const std::string kChainKeys = "Device=board.bsd\nPosition=1\nMember0=6,0x1BF06001\n";
// The report printed after a chain mismatch for the two-device board. The total of 10 bits is 6
// for member 0 plus 4 for the target. `member0` appears twice, as the code read and in the
// suggested FCD line, because the suggestion follows what the cable shows and not what the FCD
// file said.
std::string DetectedBoardChain(const std::string& member0) {
    return "\n[Detect Scan Chain]\nDetected scan chain: 2 devices, total instruction length 10 bits\n"
           " Device 0: ID code " + member0 + "\n Device 1: ID code 0x123450DD\n"
           "FCD lines that describe it:\n[Chain]\nDevice=board.bsd\nPosition=1\nMember0=6," + member0 + "\n" + kStop;
}

// The Chain section says what is expected and the Simulator section what is there. In MemberLength
// the file describes 5 + 4 = 9 bits while the board has 6 + 4 = 10, and the difference is traced
// to member 0. MemberMissing sets up no chain in the simulator, so the one device seen is the
// target, standing at place 0 where the member was expected.
INSTANTIATE_TEST_SUITE_P(
    WrongChain, OnTheBoard,
    ::testing::Values(
        BadInputCase{.name = "MemberIdCode",
                     .fcdEdits = {{"Device=board.bsd\n", kChainKeys}},
                     .fcdExtra = "\n[Simulator]\nPosition=1\nMember0=6,0x2BF06001\n",
                     .args = {"W", "-c", "board.fcd", "-f", "data.bin"},
                     .tail = kIdLine + "Scan chain member 0 (Member0=6,0x1BF06001): ID CODE ERROR (0x2BF06001) Should Be "
                                       "0x1BF06001 !\n" + DetectedBoardChain("0x2BF06001"),
                     .simBoard = true,
                     .files = {{"data.bin", "ABCD"}}},
        BadInputCase{.name = "MemberLength",
                     .fcdEdits = {{"Device=board.bsd\n", "Device=board.bsd\nPosition=1\nMember0=5,0x1BF06001\n"}},
                     .fcdExtra = "\n[Simulator]\nPosition=1\nMember0=6,0x1BF06001\n",
                     .tail = kIdLine + "Scan chain ERROR: total instruction length is 10 bits, the FCD file describes 9: "
                                       "member 0 (Member0=5,0x1BF06001) has 6 instruction bits, not 5 !\n" +
                             DetectedBoardChain("0x1BF06001"),
                     .simBoard = true},
        BadInputCase{.name = "MemberMissing",
                     .fcdEdits = {{"Device=board.bsd\n", kChainKeys}},
                     .tail = kIdLine + "Scan chain ERROR: the cable sees 1 device, the FCD file describes 2: member 0 "
                                       "(Member0=6,0x1BF06001) is missing or not at place 0 (the cable shows ID "
                                       "0x123450DD there) !\n" +
                             "\n[Detect Scan Chain]\nDetected scan chain: 1 device, total instruction length 4 "
                             "bits\n Device 0: ID code 0x123450DD\nFCD lines that describe it:\n[Chain]\n"
                             "Device=board.bsd\n" + kStop,
                     .simBoard = true}),
    CaseName);

// The flash has 16 bytes, at addresses 0 to 15. Without -l a read takes 256 bytes, so from 16 it
// would end at 272, and the bad start is reported before the bad end. Nine bytes from 8 end at 17,
// one too far. A read with a negative length already fails at its buffer, before the [Read]
// heading, while an erase has no buffer and fails in the range check. EraseRunsPastTheBlockLayout
// does not ask for an unchanged image, since its first block is erased.
INSTANTIATE_TEST_SUITE_P(
    RangeOutOfTheFlash, OnTheBoard,
    ::testing::Values(
        BadInputCase{.name = "ReadBeginsPastTheEnd",
                     .args = {"R", "-c", "board.fcd", "-s", "16", "-f", "out.bin"},
                     .tail = kIdCorrect + Range(16, 272, 256) + "\n[Read]\nBegin Address TOO Large !\n"
                                                                "JTAG Flash read failure !\n" + kStop,
                     .simBoard = true},
        BadInputCase{.name = "WriteEndsPastTheEnd",
                     .args = {"W", "-c", "board.fcd", "-s", "8", "-f", "data.bin"},
                     .tail = kIdCorrect + Range(8, 17, 9) + "\n[Write]\nEnd Address TOO Large !\n"
                                                            "JTAG Flash write failure !\n" + kStop,
                     .simBoard = true,
                     .keepsImage = true,
                     .files = {{"data.bin", "123456789"}}},
        BadInputCase{.name = "EraseWithNegativeLength",
                     .args = {"E", "-c", "board.fcd", "-s", "4", "-l", "-5"},
                     .tail = kIdCorrect + Range(4, 0xFFFFFFFF, 0xFFFFFFFB) + "\n[Erase]\nWrong Address !\n"
                                                                            "JTAG Flash erase failure !\n" + kStop,
                     .simBoard = true,
                     .keepsImage = true},
        BadInputCase{.name = "ReadWithNegativeLength",
                     .args = {"R", "-c", "board.fcd", "-s", "4", "-l", "-5", "-f", "out.bin"},
                     .tail = kIdCorrect + Range(4, 0xFFFFFFFF, 0xFFFFFFFB) + "Memory allocate failure !\n" + kStop,
                     .simBoard = true},
        BadInputCase{.name = "EraseEndsPastTheEnd",
                     .args = {"E", "-c", "board.fcd", "-l", "17"},
                     .tail = kIdCorrect + Range(0, 17, 17) + "\n[Erase]\nEnd Address TOO Large !\n"
                                                             "JTAG Flash erase failure !\n" + kStop,
                     .simBoard = true,
                     .keepsImage = true},
        // Blocks begin at 0 and 8: bytes 4 to 7 hold no block start, so E would erase nothing.
        BadInputCase{.name = "EraseWhereNoBlockBegins",
                     .args = {"E", "-c", "board.fcd", "-s", "4", "-l", "4"},
                     .tail = kIdCorrect + Range(4, 8, 4) + "\n[Erase]\nNo Block Begins in the Range !\n"
                                                           "JTAG Flash erase failure !\n" + kStop,
                     .simBoard = true,
                     .keepsImage = true},
        // The block layout covers 8 of the 16 bytes: the first block is erased, then the walk stops.
        BadInputCase{.name = "EraseRunsPastTheBlockLayout",
                     .fcdEdits = {{"Block=8,2", "Block=8,1"}},
                     .args = {"E", "-c", "board.fcd", "-l", "16"},
                     .tail = kIdCorrect + Range(0, 16, 16) + "\n[Erase]\nErase Block Out of Boundary !"
                                                             "JTAG Flash erase failure !\n" + kStop,
                     .simBoard = true}),
    CaseName);

// The point at which a file is refused shows in whether the range is printed. A missing file or a
// directory is reported without it, as the file is opened first; a file that is too short is
// noticed after it. ReadIntoMissingFolder asks for 256 bytes of a 16-byte flash, yet the file
// error wins, so the output file is tried before the flash. In VerifyFindsOtherData the bytes A
// and B (0x41, 0x42) meet 0 and 1 (0x30, 0x31) of the image.
INSTANTIATE_TEST_SUITE_P(
    DataFile, OnTheBoard,
    ::testing::Values(
        BadInputCase{.name = "WriteFileMissing",
                     .args = {"W", "-c", "board.fcd", "-f", "missing.bin"},
                     .tail = kIdCorrect + "File open failure ! - missing.bin: No such file or directory\n" + kStop,
                     .simBoard = true,
                     .keepsImage = true},
        BadInputCase{.name = "WriteFileShorterThanLength",
                     .args = {"W", "-c", "board.fcd", "-l", "10", "-f", "data.bin"},
                     .tail = kIdCorrect + Range(0, 10, 10) +
                             "File read failure ! - data.bin: it ends after 4 of 10 bytes\n" + kStop,
                     .simBoard = true,
                     .keepsImage = true,
                     .files = {{"data.bin", "ABCD"}}},
        BadInputCase{.name = "VerifyFileShorterThanLength",
                     .args = {"V", "-c", "board.fcd", "-l", "10", "-f", "data.bin"},
                     .tail = kIdCorrect + Range(0, 10, 10) +
                             "File read failure ! - data.bin: it ends after 4 of 10 bytes\n" + kStop,
                     .simBoard = true,
                     .keepsImage = true,
                     .files = {{"data.bin", "ABCD"}}},
        // A directory is no data file, whatever size its file position claims.
        BadInputCase{.name = "WriteFileIsADirectory",
                     .args = {"W", "-c", "board.fcd", "-f", "."},
                     .tail = kIdCorrect + "File open failure ! - .: Is a directory\n" + kStop,
                     .simBoard = true,
                     .keepsImage = true},
        BadInputCase{.name = "VerifyFileIsADirectory",
                     .args = {"V", "-c", "board.fcd", "-l", "4", "-f", "."},
                     .tail = kIdCorrect + "File open failure ! - .: Is a directory\n" + kStop,
                     .simBoard = true,
                     .keepsImage = true},
        BadInputCase{.name = "ReadIntoMissingFolder",
                     .args = {"R", "-c", "board.fcd", "-f", "no/such/dir/out.bin"},
                     .tail = kIdCorrect + Range(0, 256, 256) +
                             "File open failure ! - no/such/dir/out.bin: No such file or directory\n" + kStop,
                     .simBoard = true,
                     .keepsImage = true},
        BadInputCase{.name = "VerifyFindsOtherData",
                     .args = {"V", "-c", "board.fcd", "-l", "2", "-f", "data.bin"},
                     .tail = kIdCorrect + Range(0, 2, 2) +
                             "\n[Verify]\nVerify missed at 0 (0x0) + 0 Original:0x41 JTAG:0x30\n"
                             "Verify missed at 1 (0x1) + 0 Original:0x42 JTAG:0x31\nOK  \n"
                             "JTAG Flash verify failure !\n" + kStop,
                     .simBoard = true,
                     .keepsImage = true,
                     .files = {{"data.bin", "AB"}}},
        BadInputCase{.name = "UnknownCommandLetter",
                     .args = {"X", "-c", "board.fcd"},
                     .tail = "\n[Setup JTAG Port]\nUnknown command !\n" + kStop,
                     .status = 255,
                     .simBoard = true,
                     .keepsImage = true}),
    CaseName);

#ifndef _WIN32
// Input files that never end: a device or FIFO as the FCD file, the BSDL file or (without -l)
// the data file is refused before it is read.
INSTANTIATE_TEST_SUITE_P(
    EndlessFile, OnTheBoard,
    ::testing::Values(
        BadInputCase{.name = "FcdIsADevice",
                     .args = {"T", "-c", "/dev/urandom"},
                     .tail = kFcdHeading + "No BSDL in FCD ! - /dev/urandom: not a regular file\n" + kStop},
        BadInputCase{.name = "BsdlIsADevice",
                     .fcdEdits = {{"Device=board.bsd", "Device=/dev/zero"}},
                     .tail = "\n[Setup Scan Chain]\nParse BSDL file /dev/zero ... "
                             "Get BSDL ERROR ! - /dev/zero: not a regular file Failed\n" + kStop},
        BadInputCase{.name = "WriteFileIsADeviceWithoutLength",
                     .args = {"W", "-c", "board.fcd", "-f", "/dev/zero"},
                     .tail = "File too large ! - /dev/zero: not a regular file, so its length must be "
                                          "given with -l\n" + kStop,
                     .simBoard = true,
                     .keepsImage = true},
        BadInputCase{.name = "VerifyFileIsADeviceWithoutLength",
                     .args = {"V", "-c", "board.fcd", "-f", "/dev/zero"},
                     .tail = "File too large ! - /dev/zero: not a regular file, so its length must be "
                                          "given with -l\n" + kStop,
                     .simBoard = true,
                     .keepsImage = true}),
    CaseName);

// A FIFO (whose open would wait for a writer or reader) for every command, and an endless device
// as a record file, are refused before the device check, naming the file.
TEST(EndlessFile, FifoAndEndlessRecordFileRefusedBeforeTheDeviceCheck) {
    // The FIFOs have no partner at the other end, so a tool that opened one in the ordinary way
    // would hang here instead of failing.
    ScratchDir dir("fifo-data");
    LayOutBoard(dir, BadInputCase{.simBoard = true});
    // Three names because the extension matters: .bin is taken as plain data, while .hex and .srec
    // are record files.
    for (const char* name : {"pipe.bin", "pipe.hex", "pipe.srec"})
        ASSERT_EQ(mkfifo(dir.File(name).c_str(), 0600), 0) << name;
    std::error_code error;
    // A link gives the endless device a record file's name. The refusal must therefore look at
    // what the link leads to, not at the name or the link itself.
    std::filesystem::create_symlink("/dev/zero", dir.File("zero.hex"), error);
    ASSERT_FALSE(error);
    std::filesystem::create_symlink("/dev/zero", dir.File("zero.s19"), error);
    ASSERT_FALSE(error);
    const std::string fifo = "File open failure ! - pipe.bin: not a regular file\n";
    // The arguments leave out the FCD file, which the loop adds. Plain /dev/zero without -l gets a
    // different message from the rest, because with a length it would be accepted.
    struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"R", "-f", "pipe.bin"}, fifo},
        {{"R", "-f", "pipe.bin", "-l", "4"}, fifo},
        {{"W", "-f", "pipe.bin", "-l", "4"}, fifo},
        {{"V", "-f", "pipe.bin"}, fifo},
        {{"A", "-f", "pipe.hex"}, "File open failure ! - pipe.hex: not a regular file\n"},
        {{"V", "-f", "pipe.srec"}, "File open failure ! - pipe.srec: not a regular file\n"},
        {{"W", "-f", "zero.hex"}, "File open failure ! - zero.hex: not a regular file\n"},
        {{"V", "-f", "zero.s19", "-l", "4"}, "File open failure ! - zero.s19: not a regular file\n"},
        {{"A", "-f", "/dev/zero"},
         "File too large ! - /dev/zero: not a regular file, so its length must be given with -l\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Goes in behind the command letter: {"R", "-f", "pipe.bin"} becomes {"R", "-c",
        // "board.fcd", "-f", "pipe.bin"}. That makes args[4] in the trace below the data file's
        // name.
        args.insert(args.begin() + 1, {"-c", "board.fcd"});
        SCOPED_TRACE(args[0] + " " + args[4]);
        const RunResult run = RunBsrflash(args, dir.path());
        EXPECT_EQ(run.status, 1);
        const std::string tail = c.message + kStop;
        ASSERT_GE(run.out.size(), tail.size()) << run.out;
        EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail) << run.out;
        // The device check would have printed its result with these words, so their absence shows
        // that the file was refused earlier.
        EXPECT_EQ(run.out.find("ID Code"), std::string::npos) << run.out;
        // All cases share one scratch directory, so the image is compared after each run and a
        // change is traced to the command that made it.
        EXPECT_EQ(ReadTextFile(dir.File("flash.bin")), kImage);
    }
}

// With -l a device gives just that many bytes.
TEST(EndlessFile, DeviceWithALengthIsRead) {
    ScratchDir dir("device-length");
    LayOutBoard(dir, BadInputCase{.simBoard = true});
    // Two bytes of zeros are compared with the characters 0 and 1 at the start of the image, so
    // both differ.
    RunResult run = RunBsrflash({"V", "-c", "board.fcd", "-l", "2", "-f", "/dev/zero"}, dir.path());
    EXPECT_EQ(run.status, 1) << "the image holds no zeros";
    // The mismatch at address 1 is the one looked for, as it shows that the second and last byte
    // was also read from the device: 0x0 from the file against 0x31 in the flash.
    EXPECT_NE(run.out.find("Verify missed at 1 (0x1) + 0 Original:0x0 JTAG:0x31\n"), std::string::npos) << run.out;
}
#endif

}  // namespace
