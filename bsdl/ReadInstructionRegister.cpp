// INSTRUCTION_LENGTH, the BYPASS, SAMPLE (or PRELOAD), EXTEST and IDCODE opcodes, taken from
// the INSTRUCTION_OPCODE table only, and IDCODE_REGISTER.
#include <string>

#include "base/Console.h"
#include "bsdl/BsdlReader.h"
#include "bsdl/BsdlText.h"

namespace {
enum Opcode { kBypass, kSample, kExtest, kIdcode };
constexpr int kPreload = 4;  // SAMPLE's separate half, standing in when SAMPLE is absent
}  // namespace

void BsdlReader::ReadOpcodeTable(bool found[4], uint32_t values[4]) {
    bool preloadFound = false;
    uint32_t preload = 0;
    if (FindAttribute("INSTRUCTION_OPCODE") == 0) {
        parseError = 0;  // no table: every instruction is missing, which the caller reports
        failLine = 0;
        return;
    }
    SkipTo("\"");
    // Entries 'NAME ( code , code ... )' separated by ",", up to the closing quote.
    for (;;) {
        const std::string name = NextToken();
        if (AtEnd() || name == "\"") break;
        if (name == ",") continue;
        if (Expect("(") != 0) break;
        const uint32_t value = ReadBitString();
        // Further codes of the same instruction up to its ")".
        if (bitStringEnd != ')') {
            for (;;) {
                const std::string rest = NextToken();
                if (AtEnd() || rest == ")" || rest == "\"") break;
            }
        }
        int which = -1;
        if (EqualIgnoringCase(name, "BYPASS")) which = kBypass;
        if (EqualIgnoringCase(name, "SAMPLE")) which = kSample;
        if (EqualIgnoringCase(name, "EXTEST")) which = kExtest;
        if (EqualIgnoringCase(name, "IDCODE")) which = kIdcode;
        if (EqualIgnoringCase(name, "PRELOAD")) which = kPreload;
        if (which == kPreload) {
            if (!preloadFound) preload = value;
            preloadFound = true;
        } else if (which >= 0 && !found[which]) {
            found[which] = true;
            values[which] = value;
        }
    }
    if (!found[kSample] && preloadFound) {
        found[kSample] = true;
        values[kSample] = preload;
    }
}

int BsdlReader::ReadInstructionRegister() {
    FindAttribute("INSTRUCTION_LENGTH");
    Expect("of");
    if (parseError != 0) {
        PrintMessage("Instruction Register ERROR !", 0);
        return parseError;
    }
    Expect(device.entityName);
    if (parseError != 0) {
        PrintMessage("Device Name Mismatch in Instruction Register Section", 0);
        return parseError;
    }
    Expect(":");
    Expect("entity");
    Expect("is");
    device.instructionLength = DecimalValue(NextToken());
    if (parseError == 0 && (device.instructionLength < 1 || device.instructionLength > 32)) {
        // Opcodes are 32-bit words; the scan takes at most that many instruction bits.
        PrintMessage("Instruction Length ERROR !", 0);
        parseError = 1;
        return 1;
    }
    if (parseError != 0) {
        // A header that went wrong after the entity name leaves no table to search.
        PrintMessage("NO BYPASS Instruction !", 0);
        parseError = 1;
        return 1;
    }

    bool found[4] = {false, false, false, false};
    uint32_t values[4] = {0, 0, 0, 0};
    ReadOpcodeTable(found, values);
    struct Needed {
        int which;
        const char* missing;
        uint32_t BsdlDevice::*field;
    };
    static constexpr Needed kNeeded[] = {
        {kBypass, "NO BYPASS Instruction !", &BsdlDevice::bypassOpcode},
        {kSample, "NO SAMPLE/PRELOAD Instruction !", &BsdlDevice::sampleOpcode},
        {kExtest, "NO EXTEST Instruction !", &BsdlDevice::extestOpcode},
    };
    for (const Needed& op : kNeeded) {
        if (!found[op.which]) {
            // An instruction named only elsewhere (REGISTER_ACCESS, say) has no opcode.
            PrintMessage(op.missing, 0);
            const bool searched = parseError == 0;
            parseError = 1;
            NoteFailure();                // at the end of the table
            if (searched) GoToEnd();      // where a search through the rest would end
            return 1;
        }
        device.*op.field = values[op.which];
    }
    if (parseError != 0) return parseError;

    if (!found[kIdcode]) {
        // No IDCODE instruction: the check later reports that no ID code is available.
        device.idcodeOpcode = 0xFFFFFFFFu;
        return parseError;
    }
    device.idcodeOpcode = values[kIdcode];

    FindAttribute("IDCODE_REGISTER");
    SkipTo("entity");
    Expect("is");
    Expect("\"");
    device.idCode = ReadBitString();
    device.idMask = bitStringMask;
    return parseError;
}
