#include "sim/SimDeviceFromBsdl.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "device/BsdlDevice.h"

int LoadSimDeviceFromBsdl(const std::string& path, SimDeviceDescription& description, std::string& reason) {
    // The reader links pins to chain entries; a private chain of the full size serves it.
    std::vector<int> capture(BsdlDevice::kMaxCells, 0);
    std::vector<int> drive(BsdlDevice::kMaxCells, 0);
    auto device = std::make_unique<BsdlDevice>();
    device->LinkToChain(capture.data(), drive.data(), 0, BsdlDevice::kMaxCells);
    const int result = device->ReadBsdlFile(path);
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
    const int cells = std::min(device->boundaryLength, BsdlDevice::kMaxCells);
    for (int cell = 0; cell < cells; ++cell)
        d.safeValues.push_back(device->safeValues[static_cast<size_t>(cell)] ? 1 : 0);
    const int pinCount = std::min(device->pinCount, BsdlDevice::kMaxPins);
    for (int i = 0; i < pinCount; ++i) {
        const BsdlPin& source = device->pins[static_cast<size_t>(i)];
        SimDevicePin pin;
        pin.pinName = source.pinName;
        pin.portName = source.portName;
        pin.inputCell = source.inputCell;
        pin.outputCell = source.outputCell;
        pin.controlCell = source.controlCell;
        pin.enableValue = source.enableValue > 0 ? 1 : 0;
        d.pins.push_back(pin);
    }
    if (CheckSimDeviceDescription(d, reason) != 0) {
        reason = "BSDL file " + path + ": " + reason;
        return 1;
    }
    description = std::move(d);
    return 0;
}
