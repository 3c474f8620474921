// The forms BSDL files take as tools emit them, each a small change to the reader's template:
// the editions and their use clauses, BIDIR, weak and OBSERVE_ONLY cells, statements in any
// order and letter case, constants, line ends and header text.
#include <cstdio>

#include "bsdl/ReaderFixture.h"

namespace {

std::string Template() { return ReaderTest::ReadFile(BSRFLASH_SOURCE_DIR "/tests/bsdl/data/xyz.bsd"); }

// Edits run in the order listed, each on the text the one before it left.
struct Edit {
    std::string from, to;
};

// The last two members default to what the unedited template yields. Leaving out cells and giving
// an empty string differ: the first expects the four pins below, the second expects no pin with a
// cell. Members are filled by position, so a case that changes just the opcodes has to repeat the
// cells.
struct FormCase {
    const char* what;
    std::vector<Edit> edits;
    int result;
    std::string printed;
    // Pins with a cell: "PORT in/out/ctrl", "e<enable value>" after a control cell, "-" for none.
    std::string cells = "D1 2/1/0e0 D0 4/3/0e1 A0 -/5/- A1 -/6/-";
    std::string opcodes = "F 0 1 2";  // BYPASS EXTEST SAMPLE IDCODE, hexadecimal
};

// gtest finds this by the argument's type and prints the description instead of a byte dump.
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.what; }

// The template strings from here to kRegisters serve as search text, so quotation marks, blanks
// and indentation count. They are initialised from top to bottom and have to stay above kForms,
// which copies them.
const std::string kOpcodes = "\"EXTEST (0000), SAMPLE (0001), IDCODE (0010), BYPASS (1111)\"";
const std::string kUse = "use STD_1149_1_1994.all;";
// The last three fields are control cell 0, the value 1 that disables the output, and the disabled
// state Z. The driver is therefore on when cell 0 holds 0, listed as 0e0; a disable value of 0
// gives 0e1.
const std::string kCellD1Out = "\"1 (BC_1, D(1), OUTPUT3, X, 0, 1, Z), \"";
// Two BIDIR cases turn this cell into an INTERNAL one, so that D1 has no separate input cell and
// takes cell 1 for both directions, listed as 1/1.
const std::string kCellD1In = "\"2 (BC_4, D(1), INPUT, X), \"";
const std::string kCellD0In = "\"4 (BC_4, D(0), INPUT, 1), \"";
// Many cases give cell 5 to another port. A0 then has no cell left and drops out of the expected
// list.
const std::string kCellA0 = "\"5 (BC_1, A(0), OUTPUT2, X), \"";
const std::string kRegisters =
    "  attribute INSTRUCTION_LENGTH of XYZ : entity is 4;\n"
    "  attribute INSTRUCTION_OPCODE of XYZ : entity is\n"
    "    " + kOpcodes + ";\n";
// Messages of one read are recorded with nothing between them. A read that finds no known edition
// reports all three, and its cases expect no cells and zero opcodes.
const std::string kFailed = "Unknown Standard !Instruction Register ERROR !Miss Pin 1";

// The boundary register has cells 0 to 6. Naming cell 0 a second time as the input of A1 is
// accepted, because all seven numbers still occur. Replacing cell 5 by two more entries for cell 0
// gives eight entries but only six different cells, and the read is refused, so counting entries
// is not enough. An IDCODE the opcode table lacks shows as FFFFFFFF, not as 0, which is a real
// opcode here: that of EXTEST.
const FormCase kForms[] = {
    {"1994 edition as written", {}, 0, ""},
    {"1990 edition", {{kUse, "use STD_1149_1_1990.all;"}}, 0, ""},
    {"2001 edition", {{kUse, "use STD_1149_1_2001.all;"}}, 0, ""},
    {"2013 edition", {{kUse, "use STD_1149_1_2013.all;"}}, 0, ""},
    {"edition in another letter case", {{kUse, "USE std_1149_1_2001.ALL;"}}, 0, ""},
    {"an edition the reader does not know", {{kUse, "use STD_1149_1_2099.all;"}}, 1, kFailed, "", "0 0 0 0"},
    {"1149.6 use clause after the edition",
     {{kUse, "use STD_1149_1_2001.all;\n  use STD_1149_6_2003.all;"}}, 0, ""},
    {"vendor and 1149.6 use clauses before the edition",
     {{kUse, "use work.vendor_cells.all; use STD_1149_6_2003.all; use STD_1149_1_2001.all;"}}, 0, ""},
    {"only another package's use clause", {{kUse, "use STD_1149_6_2003.all;"}}, 1, kFailed, "", "0 0 0 0"},
    {"BIDIR cell drives and captures its pin",
     {{kCellD1Out, "\"1 (BC_7, D(1), BIDIR, X, 0, 1, Z), \""}, {kCellD1In, "\"2 (BC_1, *, INTERNAL, X), \""}},
     0, "", "D1 1/1/0e0 D0 4/3/0e1 A0 -/5/- A1 -/6/-"},
    {"BIDIR cell with a weak disable result, letter case ignored",
     {{kCellD1Out, "\"1 (BC_7, D(1), bidir, X, 0, 0, PULL1), \""}, {kCellD1In, "\"2 (BC_1, *, INTERNAL, X), \""}},
     0, "", "D1 1/1/0e1 D0 4/3/0e1 A0 -/5/- A1 -/6/-"},
    {"separate cells win over a BIDIR cell after them",
     {{kCellA0, "\"5 (BC_7, D(1), BIDIR, X, 0, 0, Z), \""}}, 0, "", "D1 2/1/0e0 D0 4/3/0e1 A1 -/6/-"},
    {"separate cells win over a BIDIR cell before them",
     {{"\"0 (BC_1, *, CONTROL, 1), \"", "\"0 (BC_1, *, CONTROL, 1), \" & \"5 (BC_7, D(1), BIDIR, X, 0, 0, Z), \""},
      {kCellA0 + " &", ""}},
     0, "", "D1 2/1/0e0 D0 4/3/0e1 A1 -/6/-"},
    {"BIDIR cell without control fields leaves its pin alone",
     {{kCellA0, "\"5 (BC_7, A(0), BIDIR, X), \""}}, 0, "", "D1 2/1/0e0 D0 4/3/0e1 A1 -/6/-"},
    {"OUTPUT2 with a weak disable result",
     {{kCellA0, "\"5 (BC_1, A(0), OUTPUT2, X, 0, 1, PULL1), \""}}, 0, "",
     "D1 2/1/0e0 D0 4/3/0e1 A0 -/5/0e0 A1 -/6/-"},
    {"OUTPUT2 with every weak result name",
     {{kCellA0, "\"5 (BC_1, A(0), OUTPUT2, X, 0, 0, weak0), \""},
      {"\"6 (BC_1, A(1), OUTPUT2, 0)\"", "\"6 (BC_1, A(1), OUTPUT2, 0, 0, 1, KEEPER)\""}},
     0, "", "D1 2/1/0e0 D0 4/3/0e1 A0 -/5/0e1 A1 -/6/0e0"},
    {"OUTPUT3 with a weak disable result", {{"OUTPUT3, X, 0, 1, Z", "OUTPUT3, X, 0, 1, WEAK1"}}, 0, ""},
    {"OBSERVE_ONLY cell captures like INPUT", {{kCellD0In, "\"4 (BC_4, D(0), OBSERVE_ONLY, 1), \""}}, 0, ""},
    {"INPUT wins over OBSERVE_ONLY",
     {{kCellA0, "\"5 (BC_4, D(1), OBSERVE_ONLY, X), \""}}, 0, "", "D1 2/1/0e0 D0 4/3/0e1 A1 -/6/-"},
    {"attributes out of order",
     {{kRegisters, ""},
      {"  attribute BOUNDARY_REGISTER", "  attribute INSTRUCTION_LENGTH of XYZ : entity is 4;\n"
                                        "  attribute BOUNDARY_REGISTER"},
      {"end XYZ;", "  attribute INSTRUCTION_OPCODE of XYZ : entity is " + kOpcodes + ";\nend XYZ;"}},
     0, ""},
    {"pin map constant after the registers",
     {{"  constant PQ8 : PIN_MAP_STRING :=\n    \"TDI : P1, TMS : P2, TCK : P3, TDO : P4, \" &   -- JTAG\n"
       "    \"D : (P5, P6), A : (P7, P8)\";\n",
       ""},
      {"end XYZ;", "constant PQ8 : PIN_MAP_STRING := \"TDI : P1, TMS : P2, TCK : P3, TDO : P4, D : (P5, P6), "
                   "A : (P7, P8)\";\nend XYZ;"}},
     0, ""},
    {"BYPASS only in REGISTER_ACCESS is refused",
     {{", BYPASS (1111)", ""},
      {"end XYZ;", "attribute REGISTER_ACCESS of XYZ : entity is \"BYPASS (HIGHZ, CLAMP)\";\nend XYZ;"}},
     1, "NO BYPASS Instruction !", "", "0 0 0 0"},
    {"IDCODE only in REGISTER_ACCESS is no IDCODE",
     {{"IDCODE (0010), ", ""},
      {"end XYZ;", "attribute REGISTER_ACCESS of XYZ : entity is \"DEVICE_ID[32] (IDCODE)\";\nend XYZ;"}},
     0, "", "D1 2/1/0e0 D0 4/3/0e1 A0 -/5/- A1 -/6/-", "F 0 1 FFFFFFFF"},
    {"PRELOAD stands in for a SAMPLE the table lacks", {{"SAMPLE (0001)", "PRELOAD (0101)"}}, 0, "",
     "D1 2/1/0e0 D0 4/3/0e1 A0 -/5/- A1 -/6/-", "F 0 5 2"},
    {"SAMPLE and PRELOAD: SAMPLE counts", {{"SAMPLE (0001)", "PRELOAD (0101), SAMPLE (0001)"}}, 0, ""},
    {"later-edition statements are passed over",
     {{"end XYZ;",
       "attribute INSTRUCTION_CAPTURE of XYZ : entity is \"0101\";\n"
       "attribute INSTRUCTION_PRIVATE of XYZ : entity is \"PRIV\";\n"
       "attribute DESIGN_WARNING of XYZ : entity is \"BYPASS (1111) is a word here\";\n"
       "attribute COMPLIANCE_PATTERNS of XYZ : entity is \"(TMS) (1)\";\n"
       "attribute REGISTER_MNEMONICS of XYZ : entity is \"Mode (On (1))\";\n"
       "attribute REGISTER_FIELDS of XYZ : entity is \"BSR [7] (Field[1] is (0))\";\n"
       "attribute REGISTER_ASSEMBLY of XYZ : entity is \"A (B)\";\n"
       "attribute POWER_PORT_ASSOCIATION of XYZ : entity is \"VCC (TDI)\";\n"
       "attribute SYSCLOCK_REQUIREMENTS of XYZ : entity is \"(TCK, 10.0e6, 1.0e6)\";\nend XYZ;"}},
     0, ""},
    {"names in any letter case",
     {{"attribute INSTRUCTION_LENGTH of XYZ : entity is", "ATTRIBUTE instruction_length OF xyz : ENTITY IS"},
      {kOpcodes, "\"extest (0000), Sample (0001), idcode (0010), bypass (1111)\""},
      {"OUTPUT3, X, 0, 1, Z", "output3, X, 0, 1, z"},
      {"attribute BOUNDARY_LENGTH", "Attribute Boundary_Length"}},
     0, ""},
    {"attribute header split over lines",
     {{"attribute BOUNDARY_LENGTH of XYZ : entity is 7;", "attribute BOUNDARY_LENGTH\n  of XYZ\n  :\n  entity\n  is 7;"},
      {"attribute INSTRUCTION_LENGTH of XYZ : entity is 4;", "attribute INSTRUCTION_LENGTH of XYZ :entity\nis 4;"}},
     0, ""},
    {"deferred constant and another package's constant before the package's",
     {{"  constant PQ8 : PIN_MAP_STRING :=",
       "  constant PQ8 : PIN_MAP_STRING;\n  constant TQ9 : PIN_MAP_STRING := \"TDI : X1\";\n"
       "  constant PQ8 : PIN_MAP_STRING :="}},
     0, ""},
    {"generic UNDEFINED takes the first package",
     {{"string := \"PQ8\"", "string := \"UNDEFINED\""}}, 0, "Package UNDEFINED, Pin Map of PQ8 Used ! "},
    {"another missing package is still refused",
     {{"string := \"PQ8\"", "string := \"PQ9\""}}, 1, "Unknown Package !Instruction Register ERROR !", "", "0 0 0 0"},
    {"header text before the entity",
     {{"-- A small device", "Exported by TestStation 4.2 on 2024-01-01\nThis entity file is a copy\n-- A small device"}},
     0, ""},
    {"bytes above 0x7F in comments", {{"-- JTAG", "-- J\xC3\xA9TAG \xFF\xFE"}}, 0, ""},
    {"a merged cell named twice",
     {{kCellA0, "\"5 (BC_1, A(0), OUTPUT2, X), \" & \"0 (BC_1, A(1), INPUT, X), \""}}, 0, "",
     "D1 2/1/0e0 D0 4/3/0e1 A0 -/5/- A1 0/6/-"},
    {"an entry too many with a cell missing",
     {{kCellA0, "\"0 (BC_1, A(1), INPUT, X), \" & \"0 (BC_1, A(1), INPUT, X), \""}}, 1, "Miss Pin 1",
     "D1 2/1/0e0 D0 4/3/0e1 A1 0/6/-"},
    {"ball names and a long port name",
     {{"TDO : out bit;", "TDO : out bit; " + std::string(300, 'L') + " : inout bit;"},
      {"A : (P7, P8)", "A : (AA12, AB3), " + std::string(300, 'L') + " : BC17"},
      {kCellA0, "\"5 (BC_7, " + std::string(300, 'L') + ", BIDIR, X, 0, 1, Z), \""}},
     0, "", std::string(300, 'L') + " 5/5/0e0 D1 2/1/0e0 D0 4/3/0e1 A1 -/6/-"},
};

// ReaderTest is already a gtest fixture, so the parameter comes in through the interface class;
// TestWithParam would add a second Test base.
class Forms : public ReaderTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(Forms, ReadAsTheyMean) {
    const FormCase& c = GetParam();
    std::string text = Template();
    for (const Edit& e : c.edits) text = Replace(text, e.from, e.to);
    // The checks below look into device after a refused read too, so it has to point to an object
    // in both cases.
    EXPECT_EQ(ReadText(text), c.result) << printed;
    EXPECT_EQ(printed, c.printed);
    std::string cells;
    for (const BsdlPin& pin : device->pins) {
        // Pins without a boundary cell are left out. The rest appear in the order of device->pins,
        // so the comparison covers that order as well.
        if (pin.inputCell < 0 && pin.outputCell < 0 && pin.controlCell < 0) continue;
        auto n = [](int cell) { return cell < 0 ? std::string("-") : std::to_string(cell); };
        if (!cells.empty()) cells += ' ';
        cells += pin.portName + " " + n(pin.inputCell) + "/" + n(pin.outputCell) + "/" + n(pin.controlCell);
        if (pin.controlCell >= 0) cells += "e" + std::to_string(pin.enableValue);
    }
    EXPECT_EQ(cells, c.cells);
    char opcodes[64];
    std::snprintf(opcodes, sizeof opcodes, "%X %X %X %X", device->bypassOpcode, device->extestOpcode,
                  device->sampleOpcode, device->idcodeOpcode);
    EXPECT_EQ(opcodes, c.opcodes);
    // No edit changes the two register lengths, so accepted forms agree on 7 and 4. The pin count
    // is a lower bound because the case with the long port name adds a pin to the template's
    // eight.
    if (c.result == 0) {
        EXPECT_EQ(device->boundaryLength, 7);
        EXPECT_EQ(device->instructionLength, 4);
        EXPECT_EQ(device->PinCount() >= 8, true);
    }
}

// Without a name generator the tests are numbered by position in kForms, so a case inserted in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Table, Forms, ::testing::ValuesIn(kForms));

// CRLF line ends throughout.
TEST_F(ReaderTest, CrlfLineEndsReadAsLineFeeds) {
    std::string text = Template();
    std::string crlf;
    for (char c : text) {
        // The carriage return goes in before its line feed, also inside statements that span
        // several lines.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    ASSERT_EQ(ReadText(crlf), 0) << printed;
    EXPECT_EQ(printed, "");
    EXPECT_EQ(device->PinCount(), 8);
    EXPECT_EQ(device->idCode, 0x30102007u);
}

// Ball names are found as the FCD file writes them, letter case ignored.
TEST_F(ReaderTest, BallNamesAreFoundIgnoringCase) {
    ASSERT_EQ(ReadText(Replace(Template(), "A : (P7, P8)", "A : (AA12, AB3)")), 0) << printed;
    // The file has AA12 in capitals. It stands first in the list for A, which makes it the pin of
    // A0.
    BsdlPin* pin = device->FindPin("aa12");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->portName, "A0");
}

}  // namespace
