#pragma once
// One device pin and the boundary cells that observe, drive and enable it. A pin never touches
// the cable: it reads the capture vector and writes the drive vector of the device it belongs to
// (see BsdlDevice::CaptureBits and DriveBits), at the index of its cell.
#include <string>
#include <vector>

#include "device/PinType.h"

class BsdlPin {
public:
    int controlCell = -1;  // cell that enables the output driver; -1 when none
    int outputCell = -1;   // cell that drives the pin; -1 when none
    int inputCell = -1;    // cell that observes the pin; -1 when none
    int assigned = 0;      // 1 once the flash pin map has taken this pin
    int error = 0;         // sticky: set when an operation needs a cell the pin lacks
    int type = PIN_NA;     // PinType code of the port's direction
    int enableValue = 0;   // control cell value that enables the driver
    std::string pinName;   // package pin name from the pin map
    std::string portName;  // BSDL port name; vector elements carry their index ("D7")

    explicit BsdlPin(std::string port = std::string());
    BsdlPin(const BsdlPin&) = default;
    BsdlPin& operator=(const BsdlPin&) = default;
    BsdlPin(BsdlPin&&) = default;
    BsdlPin& operator=(BsdlPin&&) = default;
    virtual ~BsdlPin() = default;

    // Makes the pin work on these vectors (the owning device's); BsdlDevice::AddPin and
    // BindPins call it. A pin bound to nothing acts as one without cells.
    void Bind(std::vector<int>* drive, const std::vector<int>* capture);
    bool IsBound() const { return driveBits != nullptr && captureBits != nullptr; }

    // Whether the pin has the cell: a cell number and a device to hold it.
    bool HasInput() const { return inputCell >= 0 && captureBits != nullptr; }
    bool HasOutput() const { return outputCell >= 0 && driveBits != nullptr; }
    bool HasControl() const { return controlCell >= 0 && driveBits != nullptr; }

    // Value the last capturing scan left in the input cell (non-zero = high); 0 and `error` set
    // when the pin has no input cell. A cell number past the device's vectors reads 0.
    int ReadInput();
    // Stores `value` for the next scan (any non-zero value shifts as 1); sets `error` when the
    // pin has no output cell. A cell number past the device's vectors stores nothing.
    void DriveOutput(int value);
    // Switches the output driver on (non-zero) or off through the control cell; a pin without a
    // control cell is left alone.
    void SetOutputEnable(int enable);
    // "PIN_NA" ... "PIN_LINKAGE", "UNKOWN" for any other code.
    const char* TypeName() const;

private:
    void Store(int cell, int value);

    std::vector<int>* driveBits = nullptr;          // owning device's drive vector
    const std::vector<int>* captureBits = nullptr;  // owning device's capture vector
};
