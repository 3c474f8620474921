// INSTRUCTION_LENGTH, the BYPASS, SAMPLE, EXTEST and IDCODE opcodes (each searched from just
// after the length, so the opcode table may list them in any order) and IDCODE_REGISTER.
#include "base/Console.h"
#include "bsdl/BsdlText.h"
#include "device/BsdlDevice.h"

int BsdlDevice::ReadInstructionRegister() {
    SkipTo("INSTRUCTION_LENGTH");
    Expect("of");
    if (parseError != 0) {
        PrintMessage("Instruction Register ERROR !", 0);
        return parseError;
    }
    Expect(entityName);
    if (parseError != 0) {
        PrintMessage("Device Name Mismatch in Instruction Register Section", 0);
        return parseError;
    }
    Expect(":");
    Expect("entity");
    Expect("is");
    instructionLength = DecimalValue(NextToken());
    if (parseError == 0 && (instructionLength < 1 || instructionLength > 32)) {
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
        this->*op.field = ReadBitString();
    }
    if (parseError != 0) return parseError;

    if (FindFromMark("IDCODE") == 0) {
        // No IDCODE instruction: the check later reports that no ID code is available.
        idcodeOpcode = 0xFFFFFFFFu;
        GoToMark();
        return parseError;
    }
    Expect("(");
    idcodeOpcode = ReadBitString();

    SkipTo("IDCODE_REGISTER");
    SkipTo("entity");
    Expect("is");
    Expect("\"");
    idCode = ReadBitString();
    idMask = bitStringMask;
    return parseError;
}
