// Whole BSDL files through ReadBsdlFile: what lands in the device record and the exact run of
// messages for each kind of fault.
#include "base/Console.h"
#include "app/RunOptions.h"
#include "bsdl/ReaderFixture.h"
#include "support/CaseName.h"

namespace {

// Reads whole BSDL texts and checks the device record together with the exact output. Nearly all
// of them start from one template on disk, altered by replacing a single piece, so a case states
// only its difference from a good file. The unchanged template gives the expected values: eight
// pins, two groups and seven boundary cells. Later tests go up to the table limits, read
// repeatedly into the same device and cut the template short at each length. One reader serves all
// reads within a test, so each read has to start from an emptied device.
std::string Template() {
    return ReaderTest::ReadFile(BSRFLASH_SOURCE_DIR "/tests/bsdl/data/xyz.bsd");
}

using ReadBsdl = ReaderTest;

TEST_F(ReadBsdl, TemplateFillsTheDevice) {
    ASSERT_EQ(ReadText(Template()), 0) << printed;
    EXPECT_EQ(printed, "");
    EXPECT_EQ(device->entityName, "XYZ");
    EXPECT_EQ(device->packageName, "PQ8");
    EXPECT_EQ(device->instructionLength, 4);
    EXPECT_EQ(device->extestOpcode, 0u);
    EXPECT_EQ(device->sampleOpcode, 1u);
    EXPECT_EQ(device->idcodeOpcode, 2u);
    EXPECT_EQ(device->bypassOpcode, 15u);
    // The template writes the code in pieces that are joined from the top bit down: 0011,
    // 0000000100000010, 00000000011 and 1 make 0x30102007. No bit is X, so the mask has all 32
    // bits set.
    EXPECT_EQ(device->idCode, 0x30102007u);
    EXPECT_EQ(device->idMask, 0xFFFFFFFFu);
    EXPECT_EQ(device->boundaryLength, 7);
    EXPECT_EQ(device->groups.size(), 2u);
    // One entry for each cell number. The template gives cell 5 an X, which is stored as 1, and
    // cell 6 a 0.
    EXPECT_EQ(device->safeValues, (std::vector<int>{1, 1, 1, 0, 1, 1, 0}));
    // The boundary vectors are sized from the file.
    EXPECT_EQ(device->DriveBits().size(), 7u);
    EXPECT_EQ(device->CaptureBits().size(), 7u);

    struct PinRow {
        const char* port;
        const char* pin;
        // A cell of -1 means that the pin has none of that kind. D1 and D0 share control cell 0
        // but are enabled by opposite values, so the enabling value belongs to the pin and not to
        // the cell.
        int type, in, out, ctrl, enable;
    };
    const PinRow rows[] = {
        {"TDI", "P1", PIN_IN, -1, -1, -1, 0},    {"TMS", "P2", PIN_IN, -1, -1, -1, 0},
        {"TCK", "P3", PIN_IN, -1, -1, -1, 0},    {"TDO", "P4", PIN_OUT, -1, -1, -1, 0},
        {"D1", "P5", PIN_INOUT, 2, 1, 0, 0},     {"D0", "P6", PIN_INOUT, 4, 3, 0, 1},
        {"A0", "P7", PIN_OUT, -1, 5, -1, 0},     {"A1", "P8", PIN_OUT, -1, 6, -1, 0},
    };
    ASSERT_EQ(device->PinCount(), 8);
    for (int i = 0; i < 8; ++i) {
        BsdlPin& pin = device->pins[static_cast<size_t>(i)];
        const PinRow& row = rows[i];
        SCOPED_TRACE(row.port);
        EXPECT_EQ(pin.portName, row.port);
        EXPECT_EQ(pin.pinName, row.pin);
        EXPECT_EQ(pin.type, row.type);
        EXPECT_EQ(pin.inputCell, row.in);
        EXPECT_EQ(pin.outputCell, row.out);
        EXPECT_EQ(pin.controlCell, row.ctrl);
        EXPECT_EQ(pin.enableValue, row.enable);
        EXPECT_EQ(pin.HasInput(), row.in >= 0);
        EXPECT_EQ(pin.HasOutput(), row.out >= 0);
        EXPECT_EQ(pin.HasControl(), row.ctrl >= 0);
        // The pin works on the entries of its own cells in the device's vectors.
        if (row.out >= 0) {
            std::vector<int> expected = device->DriveBits();
            // Comparing the whole vector shows a write to a wrong entry as well as a missing one.
            // Entries driven for earlier pins still hold 9, which is why the expectation is copied
            // from the current state for each pin.
            expected[static_cast<size_t>(row.out)] = 9;
            pin.DriveOutput(9);
            EXPECT_EQ(device->DriveBits(), expected);
        }
        if (row.in >= 0) {
            // A value other than 0 or 1 shows that ReadInput hands back the stored entry as it is.
            // It is cleared afterwards so that a later pin cannot pass by reading this pin's cell.
            device->CaptureBits()[static_cast<size_t>(row.in)] = 0x10;
            EXPECT_EQ(pin.ReadInput(), 0x10);
            device->CaptureBits()[static_cast<size_t>(row.in)] = 0;
        }
        EXPECT_EQ(pin.error, 0);
    }
    // Outside debug mode the normalised text stays in memory: no file is written.
    EXPECT_FALSE(std::filesystem::exists("bsdl1.tmp"));
    EXPECT_FALSE(std::filesystem::exists("bsdl2.tmp"));
}

// In debug mode the two passes are kept as bsdl1.tmp and bsdl2.tmp; a working directory that
// cannot take them does not fail the read.
TEST_F(ReadBsdl, DebugModeKeepsCopiesOfTheNormalisedText) {
    // The mode is shared by the whole process, so the old value is kept and put back at the end
    // for the tests that follow.
    const bool debug = DebugMode();
    SetDebugMode(true);
    ASSERT_EQ(ReadText(Template()), 0) << printed;
    EXPECT_TRUE(std::filesystem::exists("bsdl1.tmp"));
    // Searching backwards from position 0 can only match at the start, so this says that the
    // leading comment of the file is gone.
    EXPECT_EQ(ReadFile("bsdl2.tmp").rfind("-- ", 0), std::string::npos);
    EXPECT_NE(ReadFile("bsdl2.tmp").find("entity XYZ is"), std::string::npos);
    std::filesystem::remove("bsdl2.tmp");
    // With a directory at its name the second copy cannot be written, yet the read must return 0
    // and print nothing, because the device is filled from the text in memory.
    std::filesystem::create_directory("bsdl2.tmp");
    EXPECT_EQ(ReadText(Template()), 0) << printed;
    EXPECT_EQ(printed, "");
    SetDebugMode(debug);
}

TEST_F(ReadBsdl, PinLookups) {
    ASSERT_EQ(ReadText(Template()), 0) << printed;
    // Package pins are found regardless of letter case: "p5" finds P5, the fifth entry.
    EXPECT_EQ(device->FindPin("p5"), &device->pins[4]);
    EXPECT_EQ(device->FindPin("P9"), nullptr);
    EXPECT_EQ(device->FindPinByPort("TDO"), 3);
    // Port names, unlike package pins, must match in letter case.
    EXPECT_EQ(device->FindPinByPort("tdo"), -1);
    // D names a group; its pins are listed as D1 and D0, so there is no pin with the bare name.
    EXPECT_EQ(device->FindPinByPort("D"), -1);
    // A lookup that finds nothing is an ordinary answer and leaves the reader's error state alone.
    EXPECT_EQ(reader->parseError, 0);
}

TEST_F(ReadBsdl, DumpListsTheDeviceLineForLine) {
    ASSERT_EQ(ReadText(Template()), 0) << printed;
    const bool debug = DebugMode();
    // Debug mode is switched on only after the read, so that the read itself writes no copies and
    // the capture holds nothing but the listing.
    SetDebugMode(true);
    StartCapture();
    EXPECT_EQ(device->Dump(), 0);
    const std::string listing = EndCapture();
    SetDebugMode(debug);
    EXPECT_EQ(listing,
              "Device name:XYZ\t\tDevice package:PQ8\n"
              "Devicd ID:0x30102007\t\tDevice ID mask:0xFFFFFFFF\n"
              "Instruction length:4\n"
              "Instruction BYPASS:0xF\n"
              "Instruction EXTEST:0x0\n"
              "Instruction IDCODE:0x2\n"
              "Instruction SAMPLE:0x1\n"
              "Total 8 pins\n"
              "#  0\tTDI          P1           PIN_IN       In: -1 Out: -1 Ctrl: -1\n"
              "#  1\tTMS          P2           PIN_IN       In: -1 Out: -1 Ctrl: -1\n"
              "#  2\tTCK          P3           PIN_IN       In: -1 Out: -1 Ctrl: -1\n"
              "#  3\tTDO          P4           PIN_OUT      In: -1 Out: -1 Ctrl: -1\n"
              "#  4\tD1           P5           PIN_INOUT    In:  2 Out:  1 Ctrl:  0\n"
              "#  5\tD0           P6           PIN_INOUT    In:  4 Out:  3 Ctrl:  0\n"
              "#  6\tA0           P7           PIN_OUT      In: -1 Out:  5 Ctrl: -1\n"
              "#  7\tA1           P8           PIN_OUT      In: -1 Out:  6 Ctrl: -1\n");
}

TEST_F(ReadBsdl, MissingFileFailsSilently) {
    WriteFile("x", "");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(reader->ReadFile("no-such-file.bsd"), 1);
    EXPECT_EQ(EndCapture(), "");
    // Since nothing is printed, the return value and this field are the only signs of the failure.
    EXPECT_EQ(reader->parseError, 1);
}

TEST_F(ReadBsdl, GivenPackageReplacesTheGenericDefault) {
    // No constant NOPE exists in the template, so a read that still used the default would end
    // with an unknown package.
    const std::string text = Replace(Template(), "string := \"PQ8\"", "string := \"NOPE\"");
    EXPECT_EQ(ReadText(text, "pq8"), 0) << printed;
    // The name is kept as the caller wrote it, although it selected the constant PQ8 without
    // regard to letter case.
    EXPECT_EQ(device->packageName, "pq8");
    EXPECT_EQ(device->pins[0].pinName, "P1");
}

TEST_F(ReadBsdl, NoIdcodeInstructionStillReadsTheBoundaryRegister) {
    const std::string text = Replace(Template(), "IDCODE (0010), ", "");
    EXPECT_EQ(ReadText(text), 0) << printed;
    EXPECT_EQ(printed, "");
    // All ones marks a missing IDCODE opcode. It cannot be mistaken for a real one here, as the
    // opcodes are only four bits wide.
    EXPECT_EQ(device->idcodeOpcode, 0xFFFFFFFFu);
    // A zero mask means that no bit of the ID code takes part in a comparison.
    EXPECT_EQ(device->idMask, 0u);
    EXPECT_EQ(device->idCode, 0u);
    EXPECT_EQ(device->boundaryLength, 7);
    EXPECT_EQ(device->pins[4].outputCell, 1);
}

// A change to the template and the outcome it must have.
struct Variant {
    const char* what;
    // Only the first occurrence is replaced, and the text must match the template byte for byte,
    // line ends and indentation included, or the test fails.
    const char* from;
    // Limits count the whole file and not only the changed piece: A over 0 to 16378 has 16379
    // pins, which with the other six make 16385, one more than the table holds.
    const char* to;
    int result;  // exact: 1, or -1 / +1 left by a mismatch
    // Messages follow each other without a separator. A failed section does not always end the
    // read, so one fault can bring several: an unknown package is followed by "Instruction
    // Register ERROR !" because later sections are still attempted.
    const char* printed;
};

// Opcode search from the mark, ID code pieces, name and use clause checks: each variant must
// still read (or fail) exactly as stated.
const Variant kVariants[] = {
    {"opcodes in another order", "\"EXTEST (0000), SAMPLE (0001), IDCODE (0010), BYPASS (1111)\"",
     "\"BYPASS (1111), IDCODE (0010), SAMPLE (0001), EXTEST (0000)\"", 0, ""},
    {"entity name in another letter case", "INSTRUCTION_LENGTH of XYZ", "INSTRUCTION_LENGTH of xyz",
     0, ""},
    {"X bits in the ID code", "\"0011\" &", "\"XXXX\" &", 0, ""},
    {"ten cells in any order",
     "entity is 7;\n  attribute BOUNDARY_REGISTER of XYZ : entity is\n    \"0 (BC_1, *, CONTROL, 1), \" &",
     "entity is 10; attribute BOUNDARY_REGISTER of XYZ : entity is "
     "\"9 (BC_1, *, INTERNAL, 0), 8 (BC_1, *, INTERNAL, 0), 7 (BC_1, *, INTERNAL, 0), "
     "0 (BC_1, *, CONTROL, 1), \" &", 0, ""},
    {"unknown standard", "STD_1149_1_1994.all", "STD_1149_1_2099.all", 1,
     "Unknown Standard !Instruction Register ERROR !Miss Pin 1"},
    {"nine entries for ten cells", "entity is 7;", "entity is 10;", 1, "Miss Pin 1"},
    {"no BYPASS", ", BYPASS (1111)", "", 1, "NO BYPASS Instruction !"},
    {"no SAMPLE", "SAMPLE (0001), ", "", 1, "NO SAMPLE/PRELOAD Instruction !"},
    {"no EXTEST", "EXTEST (0000), ", "", 1, "NO EXTEST Instruction !"},
    {"IDCODE_REGISTER is not IDCODE", "IDCODE (0010), ", "IDCODE_REGISTER (0010), ", 0, ""},
    {"BIDIR cell is read", "\"5 (BC_1, A(0), OUTPUT2, X), \"",
     "\"5 (BC_7, A(0), BIDIR, X, 0, 1, Z), \"", 0, ""},
    {"OUTPUT2 with a control cell and a strong disable result fails with +1 and no message",
     "\"5 (BC_1, A(0), OUTPUT2, X), \"", "\"5 (BC_1, A(0), OUTPUT2, X, 0, 1, Z), \"", 1, ""},
    {"pin map names an unknown port", "TDI : P1", "tdi : P1", 1,
     "Pin Assignment Failure ! - tdiInstruction Register ERROR !"},
    {"package constant missing", "string := \"PQ8\"", "string := \"PQ9\"", 1,
     "Unknown Package !Instruction Register ERROR !"},
    {"device name mismatch", "INSTRUCTION_LENGTH of XYZ", "INSTRUCTION_LENGTH of OTHER", -1,
     "Device Name Mismatch in Instruction Register Section"},
    {"port clause malformed", "TDO : out bit;", "TDO out bit;", 1,
     "Port Description ERROR !Unknown Standard !Instruction Register ERROR !Miss Pin 1"},
    {"std_logic_vector port", "TDO : out bit;", "X : in std_logic_vector (0 to 3);", 1,
     "Port Description ERROR !Unknown Standard !Instruction Register ERROR !Miss Pin 1"},
    {"pin map entry for one vector element", "D : (P5, P6)", "D(0) : P5", -1,
     "Instruction Register ERROR !"},
    {"missing semicolon before the use clause", "A   : out bit_vector(0 to 1));",
     "A   : out bit_vector(0 to 1))", 1, "Instruction Register ERROR !Miss Pin 1"},
    {"boundary cell for an unknown port", "A(1), OUTPUT2", "a(1), OUTPUT2", 1,
     "Unknown Port In Boundary Register ! - a1"},
    {"cell number past the table", "\"6 (BC_1", "\"65536 (BC_1", 1, "Cell Number ERROR !"},
    {"negative cell number", "\"6 (BC_1", "\"-1 (BC_1", 1, "Cell Number ERROR !"},
    {"control cell past the table", "OUTPUT3, 0, 0, 0, Z", "OUTPUT3, 0, 99999999999, 0, Z", 1,
     "Cell Number ERROR !"},
    {"boundary length past the table", "entity is 7;", "entity is 65537;", 1,
     "Boundary Length ERROR !"},
    {"instruction length 0", "entity is 4;", "entity is 0;", 1, "Instruction Length ERROR !"},
    {"instruction length 33", "entity is 4;", "entity is 33;", 1, "Instruction Length ERROR !"},
    {"instruction length 32", "entity is 4;", "entity is 32;", 0, ""},
    {"vector of 16385 pins", "A   : out bit_vector(0 to 1)", "A   : out bit_vector(0 to 16378)", 1,
     "Too Many Pins !Unknown Standard !Instruction Register ERROR !Miss Pin 1"},
    {"huge vector range", "A   : out bit_vector(0 to 1)",
     "A   : out bit_vector(-2147483648 to 99999999999)", 1,
     "Too Many Pins !Unknown Standard !Instruction Register ERROR !Miss Pin 1"},
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.what; }

class ReadVariant : public ReaderTest, public ::testing::WithParamInterface<Variant> {};

TEST_P(ReadVariant, ResultAndMessageRun) {
    const Variant& v = GetParam();
    const int result = ReadText(Replace(Template(), v.from, v.to));
    EXPECT_EQ(printed, v.printed);
    EXPECT_EQ(result, v.result);
    // The return value has to be the stored error state itself, sign included, so that callers may
    // use either.
    EXPECT_EQ(result, reader->parseError);
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadVariant, ::testing::ValuesIn(kVariants), CaseName());

}  // namespace

namespace {

// Register values under changes of the opcode table and the ID code.
struct RegisterCase {
    const char* what;
    // An empty string stands for the template as written; the replacement is then skipped.
    const char* from;
    const char* to;
    // Opcodes are binary strings read as numbers, so 1111 is 15. An X in the ID code gives 0 in
    // both code and mask: XXXX in the top four bits turns 0x30102007 into 0x00102007 and the mask
    // into 0x0FFFFFFF.
    uint32_t extest, sample, bypass, idcode, idCode, idMask;
};

// With several opcodes the first one counts, wherever the instruction stands: IDCODE (0110, 0010)
// gives 6, BYPASS (0111, 1111) gives 7, SAMPLE (0101) gives 5 and EXTEST (1000, 0000) gives 8.
const RegisterCase kRegisterCases[] = {
    {"as written", "", "", 0, 1, 15, 2, 0x30102007, 0xFFFFFFFF},
    {"X in the four top bits", "\"0011\" &", "\"XXXX\" &", 0, 1, 15, 2, 0x00102007, 0x0FFFFFFF},
    {"ID code all X", "\"0011\" &\n    \"0000000100000010\" & -- part\n    \"00000000011\" & \"1\"",
     "\"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\"", 0, 1, 15, 2, 0, 0},
    {"any order, several opcodes each: the first counts",
     "\"EXTEST (0000), SAMPLE (0001), IDCODE (0010), BYPASS (1111)\"",
     "\"IDCODE (0110, 0010), BYPASS (0111, 1111), SAMPLE (0101), EXTEST (1000, 0000)\"", 8, 5, 7,
     6, 0x30102007, 0xFFFFFFFF},
    {"no IDCODE", "IDCODE (0010), ", "", 0, 1, 15, 0xFFFFFFFF, 0, 0},
};

void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.what; }

class RegisterValues : public ReaderTest, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterValues, OpcodesAndIdCode) {
    const RegisterCase& c = GetParam();
    std::string text = Template();
    if (*c.from != '\0') text = Replace(text, c.from, c.to);
    ASSERT_EQ(ReadText(text), 0) << printed;
    EXPECT_EQ(device->extestOpcode, c.extest);
    EXPECT_EQ(device->sampleOpcode, c.sample);
    EXPECT_EQ(device->bypassOpcode, c.bypass);
    EXPECT_EQ(device->idcodeOpcode, c.idcode);
    EXPECT_EQ(device->idCode, c.idCode);
    EXPECT_EQ(device->idMask, c.idMask);
    // The boundary register comes later in the text, so this shows that the changed sections were
    // left at the right token.
    EXPECT_EQ(device->boundaryLength, 7);
}

INSTANTIATE_TEST_SUITE_P(Registers, RegisterValues, ::testing::ValuesIn(kRegisterCases), CaseName());

using ReadLimits = ReaderTest;

// A cell number must name one of the device's cells; one past the boundary length would give
// a pin that no scan reaches.
TEST_F(ReadLimits, CellsPastTheBoundaryLengthAreRefused) {
    // The template's length is 7, so valid cells run from 0 to 6. The first row replaces a text
    // with itself to show that 6 is accepted; 7 is refused both as a cell's own number and as its
    // control cell.
    const Variant cases[] = {
        {"last cell", "\"6 (BC_1", "\"6 (BC_1", 0, ""},
        {"cell at the length", "\"6 (BC_1", "\"7 (BC_1", 1, "Cell Number ERROR !"},
        {"control cell at the length", "OUTPUT3, 0, 0, 0, Z", "OUTPUT3, 0, 7, 0, Z", 1,
         "Cell Number ERROR !"},
    };
    for (const Variant& c : cases) {
        SCOPED_TRACE(c.what);
        // The good row is read first, so the errors of the later rows must come from their own
        // text and not from a device left half filled.
        EXPECT_EQ(ReadText(Replace(Template(), c.from, c.to)), c.result);
        EXPECT_EQ(printed, c.printed);
    }
}

TEST_F(ReadLimits, ReadingAgainReplacesEverything) {
    ASSERT_EQ(ReadText(Template()), 0) << printed;
    ASSERT_EQ(ReadText(Replace(Template(), "TDI, TMS, TCK : in bit;", "TDI, TMS, TCK, EXTRA : in bit;")), 0)
        << printed;
    // Nine is the eight pins of the template plus EXTRA; appending to the first read's pins would
    // give 17.
    EXPECT_EQ(device->PinCount(), 9);
    EXPECT_EQ(device->groups.size(), 2u);
    EXPECT_EQ(device->DriveBits().size(), 7u);
    // A failed read does not keep the previous device: the pins and the boundary vectors are gone
    // afterwards.
    EXPECT_EQ(ReadText("nothing here"), 1);
    EXPECT_EQ(device->PinCount(), 0);
    EXPECT_EQ(device->DriveBits().size(), 0u);
}

TEST_F(ReadLimits, GroupTableHolds4096) {
    std::string ports;
    // A range of 0 to 0 gives each group a single pin, which keeps the total far below the pin
    // limit, so only the group table can overflow.
    for (int i = 0; i < 4098; ++i) ports += "G" + std::to_string(i) + " : in bit_vector (0 to 0); ";
    const std::string text =
        Replace(Template(), "TDO : out bit;", "TDO : out bit; " + ports);
    ReadText(text);
    // The 4097th group is refused with its message; from then on the range's Expect calls do
    // nothing, so the 4098th is misread (its "(" taken as the first index), refused again, and
    // the clause falls out of step.
    EXPECT_EQ(printed.rfind("Too Many Groups !Too Many Groups !Port Description ERROR !", 0), 0u)
        << printed;
    EXPECT_EQ(device->groups.size(), 4096u);
    EXPECT_EQ(device->groups[4095].name, "G4095");
    // TDI, TMS, TCK and TDO make 4. G0 to G4096 add 4097, as the refused group still gets its pin,
    // and the misread one after it adds the last. The template's own vectors are not reached.
    EXPECT_EQ(device->PinCount(), 4 + 4097 + 1);
    EXPECT_EQ(reader->parseError, 1);
}

TEST_F(ReadLimits, PortClauseOf16384PinsFitsAnd16385DoesNot) {
    struct PinsCase {
        int names;
        const char* start;
    };
    // The template brings 8 pins of its own, so 16376 extra names fill the table exactly and 16377
    // go one over.
    for (const PinsCase& c : {PinsCase{16384 - 8, ""}, PinsCase{16384 - 7, "Too Many Pins !"}}) {
        std::string names;
        // The comma goes only between names, since the list runs straight into its colon.
        for (int i = 0; i < c.names; ++i) names += "N" + std::to_string(i) + (i + 1 < c.names ? ", " : "");
        ReadText(Replace(Template(), "TDO : out bit;", "TDO : out bit; " + names + " : linkage bit;"));
        // An empty start matches any output, so for the fitting case the real check is the error
        // state below.
        EXPECT_EQ(printed.rfind(c.start, 0), 0u) << printed.substr(0, 80);
        if (*c.start == '\0') {
            EXPECT_EQ(reader->parseError, 0) << printed.substr(0, 80);
            EXPECT_EQ(device->PinCount(), 16384);
            // The extra names stand before D and A in the clause, so A1 in the last slot proves
            // that the ports after them were read as well.
            EXPECT_EQ(device->pins[16383].type, PIN_OUT);  // A1 is last
        } else {
            EXPECT_EQ(reader->parseError, 1);
            // Only the upper bound is fixed: how many pins remain after a refusal is left open.
            EXPECT_LE(device->PinCount(), 16384);
        }
    }
}

}  // namespace

namespace {

using ReadTruncated = ReaderTest;

// Every prefix of a good file is read without harm, and only a prefix that holds the whole
// boundary register can succeed.
TEST_F(ReadTruncated, EveryPrefixFailsCleanlyUntilTheRegisterIsComplete) {
    const std::string full = Template();
    // Counts up to and including the closing quote of the register's string but not the semicolon,
    // so a text that stops right after the quote already has to succeed.
    const size_t complete = full.find("OUTPUT2, 0)\";") + std::string("OUTPUT2, 0)\"").size();
    ASSERT_NE(complete, std::string::npos);
    // Both ends are included: length 0 is an empty file and the last round is the whole template.
    for (size_t length = 0; length <= full.size(); ++length) {
        const int result = ReadText(full.substr(0, length));
        if (length < complete) {
            // Stops at the first wrong prefix, as one fault would otherwise be reported again for
            // a long run of lengths.
            ASSERT_NE(result, 0) << "prefix of " << length << " bytes";
        } else {
            ASSERT_EQ(result, 0) << "prefix of " << length << " bytes: " << printed;
        }
        // Each round reads into the same device, so pins left over from the round before would
        // soon exceed the template's eight.
        ASSERT_LE(device->PinCount(), 8);
    }
}

}  // namespace
