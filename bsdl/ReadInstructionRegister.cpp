// INSTRUCTION_LENGTH, the BYPASS, SAMPLE, EXTEST and IDCODE opcodes (each searched from just
// after the length, so the opcode table may list them in any order) and IDCODE_REGISTER.
#include "app/PrintMessage.h"
#include "bsdl/BsdlReader.h"
#include "bsdl/BsdlText.h"

int BsdlReader::ReadInstructionRegister() {
    SkipTo("INSTRUCTION_LENGTH");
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
    MarkPosition();

    struct Opcode {
        const char* word;
        const char* missing;
        uint32_t BsdlDevice::*field;
    };
    static constexpr Opcode kOpcodes[] = {
        {"BYPASS", "NO BYPASS Instruction !", &BsdlDevice::bypassOpcode},
        {"SAMPLE", "NO SAMPLE/PRELOAD Instruction !", &BsdlDevice::sampleOpcode},
        {"EXTEST", "NO EXTEST Instruction !", &BsdlDevice::extestOpcode},
    };
    for (const Opcode& op : kOpcodes) {
        if (FindFromMark(op.word) == 0) {
            PrintMessage(op.missing, 0);
            parseError = 1;
            return 1;
        }
        Expect("(");
        device.*op.field = ReadBitString();
    }
    if (parseError != 0) return parseError;

    if (FindFromMark("IDCODE") == 0) {
        // No IDCODE instruction: the check later reports that no ID code is available.
        device.idcodeOpcode = 0xFFFFFFFFu;
        GoToMark();
        return parseError;
    }
    Expect("(");
    device.idcodeOpcode = ReadBitString();

    SkipTo("IDCODE_REGISTER");
    SkipTo("entity");
    Expect("is");
    Expect("\"");
    device.idCode = ReadBitString();
    device.idMask = bitStringMask;
    return parseError;
}
