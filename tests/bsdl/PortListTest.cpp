// The port clause: pins, their order and types, bit_vector expansion and the group table; and
// the pin map's expansion of group entries.
#include "bsdl/ReaderFixture.h"
#include "support/CaseName.h"

namespace {

// Runs the reader's port clause and pin map steps on short texts built around one table column.
// Port rows check the pins, their types, the groups and the messages. Pin map rows read the port
// and use clauses first, because all steps continue along the same token stream and the map is
// resolved against the ports already in the device. Results are gathered into one flat string, so
// a wrong order, a missing pin and an extra pin all show up.
struct PortCase {
    const char* declarations;  // inside "port ( ... )"
    // The number is the stored pin type: 1 for in, 2 for out, 3 for buffer, 4 for inout, 5 for
    // linkage, and 0 for a direction word that is not recognised, such as inoutx.
    const char* pins;          // "name:type " for every pin, in table order
    // Step is 1 for "to" and -1 for "downto", and last is inclusive: "V 2 -1 2" is a group of one
    // pin.
    const char* groups;        // "name first step last " for every group
    int result;
    const char* printed;
};

// Names that share a range are expanded index by index, so "A, B" over 0 to 1 gives A0 B0 A1 B1. A
// range that runs against its direction, 3 to 0, keeps its group but yields no pins. A std_logic
// port is passed over silently, while std_logic_vector fails the clause.
const PortCase kPortCases[] = {
    {"D : inout bit_vector (7 downto 0)", "D7:4 D6:4 D5:4 D4:4 D3:4 D2:4 D1:4 D0:4 ", "D 7 -1 0 ", 0,
     ""},
    {"A, B : out bit_vector (0 to 1)", "A0:2 B0:2 A1:2 B1:2 ", "A 0 1 1 B 0 1 1 ", 0, ""},
    {"TDO : out bit; TDI, TMS : In bit", "TDO:2 TDI:1 TMS:1 ", "", 0, ""},
    {"L : linkage bit; Q : inoutx bit; R : BUFFER bit", "L:5 Q:0 R:3 ", "", 0, ""},
    {"X : in std_logic; Y : buffer bit", "Y:3 ", "", 0, ""},
    {"R : in bit_vector (3 to 0); S : in bit", "S:1 ", "R 3 1 0 ", 0, ""},
    {"N : in bit_vector (-1 TO 1)", "N-1:1 N0:1 N1:1 ", "N -1 1 1 ", 0, ""},
    {"V : in bit_vector (2 downto 2)", "V2:1 ", "V 2 -1 2 ", 0, ""},
    {"X : in std_logic_vector (0 to 3)", "", "", 1, "Port Description ERROR !"},
    {"A B : in bit", "", "", 1, "Port Description ERROR !"},
    {"A : in bit", "A:1 ", "", 0, ""},
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.declarations; }

class PortList : public ReaderTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortList, PinsAndGroups) {
    const PortCase& c = GetParam();
    // The generic clause leads the text because ReadPortList reads it too and takes the package
    // name from its default string.
    OpenText(std::string("generic (PHYSICAL_PIN_MAP : string := \"PK\"); port (") +
             c.declarations + "); use");
    StartCapture();
    const int result = reader->ReadPortList();
    EXPECT_EQ(EndCapture(), c.printed);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(device->packageName, "PK");
    std::string pins;
    for (int i = 0; i < device->PinCount(); ++i) {
        const BsdlPin& pin = device->pins[static_cast<size_t>(i)];
        pins += pin.portName + ":" + std::to_string(pin.type) + " ";
        // Cells and package pins are not known from the port clause, so both must still hold their
        // unset values.
        EXPECT_EQ(pin.inputCell, -1);
        EXPECT_EQ(pin.pinName, "");
    }
    EXPECT_EQ(pins, c.pins);
    std::string groups;
    for (int i = 0; i < static_cast<int>(device->groups.size()); ++i) {
        const PinGroup& g = device->groups[static_cast<size_t>(i)];
        groups += g.name + " " + std::to_string(g.first) + " " + std::to_string(g.step) + " " +
                  std::to_string(g.last) + " ";
    }
    EXPECT_EQ(groups, c.groups);
    if (c.result == 0) {
        EXPECT_EQ(reader->NextToken(), "use");  // the closing ";" was consumed
    }
}

INSTANTIATE_TEST_SUITE_P(Declarations, PortList, ::testing::ValuesIn(kPortCases), CaseName());

struct PinMapCase {
    const char* ports;
    const char* map;      // inside the constant's string
    const char* names;    // "port=pin " for every pin
    int result;
    const char* printed;
};

// A list is dealt out in the declared direction: (1, 2, 3, 4) on 3 downto 0 gives D3=1 down to
// D0=4. For "A, B" the pins of one group are not neighbours in the table, so B's list has to land
// on every second entry. A port named twice keeps its last pin, and an empty range accepts an
// empty list.
const PinMapCase kPinMapCases[] = {
    {"TDI : in bit; D : inout bit_vector (0 to 3)", "TDI : 12 , D : ( 1 , 2 , 3 , 4 )",
     "TDI=12 D0=1 D1=2 D2=3 D3=4 ", 0, ""},
    {"D : inout bit_vector (3 downto 0)", "D : (1, 2, 3, 4)", "D3=1 D2=2 D1=3 D0=4 ", 0, ""},
    {"A, B : out bit_vector (0 to 1)", "B : (b0, b1), A : (a0, a1)", "A0=a0 B0=b0 A1=a1 B1=b1 ", 0,
     ""},
    // After the failure the next Expect(":") reads nothing, so TMS is given the ":"; every
    // later port that names no pin is still reported.
    {"TDI, TMS : in bit", "tdi : 12, TMS : 13", "TDI= TMS=: ", 1,
     "Pin Assignment Failure ! - tdi"},
    {"TDI, TMS : in bit", "tdi : 12, TMS : 13, tck : 14", "TDI= TMS=: ", 1,
     "Pin Assignment Failure ! - tdiPin Assignment Failure ! - tck"},
    {"TDI, TMS : in bit", "TMS : 1, TDI : 2, TMS : 3", "TDI=2 TMS=3 ", 0, ""},
    {"R : in bit_vector (3 to 0); S : in bit", "R : (), S : 9", "S=9 ", 0, ""},
};

void PrintTo(const PinMapCase& c, std::ostream* os) { *os << c.map; }

class PinMap : public ReaderTest, public ::testing::WithParamInterface<PinMapCase> {};

TEST_P(PinMap, NamesFromTheConstant) {
    const PinMapCase& c = GetParam();
    // The generic says "pq" and the constant is called PQ, so finding the package's map must
    // ignore letter case.
    OpenText(std::string("generic (PHYSICAL_PIN_MAP : string := \"pq\"); port (") + c.ports +
             "); use STD_1149_1_1994.all; attribute PIN_MAP of E : entity is PHYSICAL_PIN_MAP;"
             " constant PQ : PIN_MAP_STRING := \"" + c.map + "\"; tail");
    ASSERT_EQ(reader->ReadPortList(), 0);
    ASSERT_EQ(reader->ReadUseClause(), 0);
    // Capturing begins only now, so the comparison covers the messages of the pin map step alone.
    StartCapture();
    const int result = reader->ReadPinMap();
    EXPECT_EQ(EndCapture(), c.printed);
    EXPECT_EQ(result, c.result);
    std::string names;
    for (int i = 0; i < device->PinCount(); ++i) {
        const BsdlPin& pin = device->pins[static_cast<size_t>(i)];
        names += pin.portName + "=" + pin.pinName + " ";
    }
    EXPECT_EQ(names, c.names);
    // This holds for the failing rows too: an unknown port does not stop the reader from going on
    // to the end of the map.
    EXPECT_EQ(reader->NextToken(), ";");  // the map ends at its closing quote
}

INSTANTIATE_TEST_SUITE_P(Entries, PinMap, ::testing::ValuesIn(kPinMapCases), CaseName());

}  // namespace
