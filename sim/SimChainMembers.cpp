/*
 * Makes simulated JTAG devices for the chain members other than the target, in layout order. A
 * member with a BSDL path is loaded from that file, and one without gets a minimal device derived
 * from its instruction length and optional ID code. The first member that fails ends the load.
 */
#include "sim/SimChainMembers.h"

#include <utility>

#include "sim/SimDeviceFromBsdl.h"

int MakeSimBypassDevice(int irLength, bool idGiven, uint32_t idCode, SimDeviceDescription& device,
                        std::string& reason) {
    if (irLength < 1 || irLength > SimDeviceDescription::kMaxInstructionLength) {
        reason = "instruction length " + std::to_string(irLength) + " is not 1 to 32";
        return 1;
    }
    // One bit gives only opcodes 0 and 1, which EXTEST and BYPASS take, so opcode 2 needs a second
    // bit.
    if (idGiven && irLength < 2) {
        reason = "a 1-bit instruction register leaves no opcode for IDCODE";
        return 1;
    }
    SimDeviceDescription d;
    d.instructionLength = irLength;
    // A length of 5 gives 0x1F; 32 is handled apart because shifting a 32-bit value by 32 is
    // undefined.
    d.bypassOpcode = irLength >= 32 ? 0xFFFFFFFFu : (1u << irLength) - 1u;
    d.extestOpcode = 0;
    d.sampleOpcode = irLength >= 2 ? 1 : 0;
    d.idcodeOpcode = idGiven ? 2 : SimDeviceDescription::kNoOpcode;
    d.idCode = idCode;
    d.boundaryLength = 1;
    d.safeValues = {0};
    device = std::move(d);
    return 0;
}

int LoadSimChainMembers(const ChainLayout& layout, std::vector<SimDeviceDescription>& others, std::string& reason) {
    others.clear();
    for (const ChainMemberEntry& member : layout.members) {
        if (member.target) continue;
        SimDeviceDescription device;
        std::string why;
        const int result = member.bsdlPath.empty()
                               ? MakeSimBypassDevice(member.irLength, member.idGiven, member.idCode, device, why)
                               : LoadSimDeviceFromBsdl(member.bsdlPath, device, why);
        if (result != 0) {
            reason = "Simulator key " + member.key + ": " + why;
            return 1;
        }
        others.push_back(std::move(device));
    }
    return 0;
}
