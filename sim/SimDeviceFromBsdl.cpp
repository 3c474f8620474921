/*
 * Reads a BSDL file and copies what the simulated board needs into a local description. That
 * description is checked for range before it is handed over, so the caller's object is left
 * untouched when reading or checking fails.
 */
#include "sim/SimDeviceFromBsdl.h"

#include <memory>
#include <vector>

#include "bsdl/ReadBsdlFile.h"
#include "device/BsdlDevice.h"

int LoadSimDeviceFromBsdl(const std::string& path, SimDeviceDescription& description, std::string& reason) {
    auto device = std::make_unique<BsdlDevice>();
    const int result = ReadBsdlFile(path, *device);
    if (result != 0) {
        reason = "cannot read BSDL file " + path + " for the simulated board (reader result " +
                 std::to_string(result) + ")";
        return 1;
    }
    SimDeviceDescription d;
    d.instructionLength = device->instructionLength;
    d.bypassOpcode = device->bypassOpcode;
    d.extestOpcode = device->extestOpcode;
    d.sampleOpcode = device->sampleOpcode;
    d.idcodeOpcode = device->idcodeOpcode;  // the reader's "none" is the board's too
    d.idCode = device->idCode;              // X bits already 0
    d.boundaryLength = device->boundaryLength;
    // Flattens each value to one bit: zero stays 0, and anything else becomes 1.
    for (int value : device->safeValues) d.safeValues.push_back(value ? 1 : 0);
    for (const BsdlPin& source : device->pins) {
        SimDevicePin pin;
        pin.pinName = source.pinName;
        pin.portName = source.portName;
        pin.inputCell = source.inputCell;
        pin.outputCell = source.outputCell;
        pin.controlCell = source.controlCell;
        // Only a positive enable value counts as 1; zero and negative values become 0.
        pin.enableValue = source.enableValue > 0 ? 1 : 0;
        d.pins.push_back(pin);
    }
    // The check writes its own reason, which then gets the file path in front.
    if (CheckSimDeviceDescription(d, reason) != 0) {
        reason = "BSDL file " + path + ": " + reason;
        return 1;
    }
    description = std::move(d);
    return 0;
}
