/*
 * Builds the BSDL text of an invented 64-I/O device as one string. The list of port names comes
 * first, and its index then drives the rest: the port declarations, each port's ball in the pin
 * map and its two boundary cells. The declared boundary length follows the size of that list.
 */
#include "matrix/FixtureBsdl.h"

#include <vector>

std::string LetterPortsBsdl() {
    // Four banks (top, bottom, left, right), pads 10 to 13, four pads A to D each: 64 I/O.
    std::vector<std::string> ports;
    // The letter runs fastest, then the pad, then the bank: index 0 is PT10A, 5 is PT11B and 16 is
    // PB10A.
    for (const char* bank : {"PT", "PB", "PL", "PR"})
        for (int pad = 10; pad <= 13; ++pad)
            for (const char* letter : {"A", "B", "C", "D"}) ports.push_back(bank + std::to_string(pad) + letter);
    const int cells = 2 * static_cast<int>(ports.size());
    // Sixteen balls to a row, starting at row C: index 0 gives C1, 17 gives D2 and 63 gives F16.
    // Rows A and B are left to the TAP pins and VCC, so no ball is used twice.
    const auto ball = [](size_t i) { return std::string(1, static_cast<char>('C' + i / 16)) + std::to_string(i % 16 + 1); };

    std::string text =
        "-- LPORT64: a fictional FPGA in a 256-ball BGA for the device matrix; it describes no real part.\n\n"
        "entity LPORT64 is\n"
        "  generic (PHYSICAL_PIN_MAP : string := \"CABGA256\");\n"
        "  port (\n"
        "    TCK, TMS, TDI : in bit;\n"
        "    TDO : out bit;\n";
    for (const std::string& port : ports) text += "    " + port + " : inout bit;\n";
    text +=
        "    VCC : linkage bit\n"
        "  );\n"
        "  use STD_1149_1_2001.all;\n"
        "  attribute COMPONENT_CONFORMANCE of LPORT64 : entity is \"STD_1149_1_2001\";\n"
        "  attribute PIN_MAP of LPORT64 : entity is PHYSICAL_PIN_MAP;\n"
        "  constant CABGA256 : PIN_MAP_STRING :=\n"
        "    \"TCK:A1, TMS:A2, TDI:A3, TDO:A4, VCC:B1, \" &\n";
    for (size_t i = 0; i < ports.size(); ++i)
        text += "    \"" + ports[i] + ":" + ball(i) + (i + 1 < ports.size() ? ", \" &\n" : "\";\n");
    text +=
        "  attribute TAP_SCAN_IN of TDI : signal is true;\n"
        "  attribute TAP_SCAN_MODE of TMS : signal is true;\n"
        "  attribute TAP_SCAN_OUT of TDO : signal is true;\n"
        "  attribute TAP_SCAN_CLOCK of TCK : signal is (25.0e6, BOTH);\n"
        "  attribute INSTRUCTION_LENGTH of LPORT64 : entity is 8;\n"
        "  attribute INSTRUCTION_OPCODE of LPORT64 : entity is\n"
        "    \"BYPASS (11111111), EXTEST (00010101), SAMPLE (00011100), PRELOAD (00011100), \" &\n"
        "    \"IDCODE (11100000), HIGHZ (00011000)\";\n"
        "  attribute INSTRUCTION_CAPTURE of LPORT64 : entity is \"XXXXXX01\";\n"
        "  attribute IDCODE_REGISTER of LPORT64 : entity is\n"
        "    \"0001\" & \"0010101110100100\" & \"00001000011\" & \"1\";\n"
        "  attribute BOUNDARY_LENGTH of LPORT64 : entity is " + std::to_string(cells) + ";\n"
        "  attribute BOUNDARY_REGISTER of LPORT64 : entity is\n";
    // Descending cell numbers: each pad's control cell above its BIDIR cell.
    for (size_t i = ports.size(); i-- > 0;) {
        // Port i owns cells 2i and 2i + 1: PR13D (index 63) gets 126 and 127, PT10A gets 0 and 1,
        // so the numbers run without a gap.
        const std::string data = std::to_string(2 * i);
        const std::string control = std::to_string(2 * i + 1);
        // The safe value 1 equals the disable value in the BIDIR entry below, so the safe state
        // leaves the pad undriven.
        text += "    \"" + control + " (BC_2, *, control, 1), \" &\n";
        text += "    \"" + data + " (BC_7, " + ports[i] + ", bidir, X, " + control + ", 1, Z)" +
                (i > 0 ? ", \" &\n" : "\";\n");
    }
    text += "end LPORT64;\n";
    return text;
}
