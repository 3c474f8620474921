#pragma once
// The simulated devices that share the board's JTAG chain with the flash's device, made from the
// chain keys of the "Simulator" section: a BSDL file gives a full device (its pins wired to
// nothing); an instruction length gives a device with BYPASS (all ones), EXTEST (all zeros),
// SAMPLE (1), a one-cell boundary register and, when an ID code is given, IDCODE (opcode 2).
#include <string>
#include <vector>

#include "chain/ChainLayout.h"
#include "sim/SimDeviceDescription.h"

// One description per member that is not the target, in chain order. Returns 0, or 1 with a
// reason naming the key.
int LoadSimChainMembers(const ChainLayout& layout, std::vector<SimDeviceDescription>& others, std::string& reason);

// The device an instruction length (and an optional ID code) stands for. Returns 0, or 1 with a
// reason (an IDCODE needs an instruction register of 2 bits or more).
int MakeSimBypassDevice(int irLength, bool idGiven, uint32_t idCode, SimDeviceDescription& device,
                        std::string& reason);
