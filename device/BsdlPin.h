#pragma once
// One device pin and the boundary cells that observe, drive and enable it. A pin never touches
// the cable: it reads and writes entries of the scan chain's capture and drive arrays through
// its links (null = no such cell).
#include <string>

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
    int* inputBit = nullptr;    // capture entry of inputCell
    int* outputBit = nullptr;   // drive entry of outputCell
    int* controlBit = nullptr;  // drive entry of controlCell
    std::string pinName;   // package pin name from the pin map
    std::string portName;  // BSDL port name; vector elements carry their index ("D7")

    explicit BsdlPin(std::string port = std::string());
    BsdlPin(const BsdlPin&) = default;
    BsdlPin& operator=(const BsdlPin&) = default;
    BsdlPin(BsdlPin&&) = default;
    BsdlPin& operator=(BsdlPin&&) = default;
    virtual ~BsdlPin() = default;

    // Value the last capturing scan left in the input cell (non-zero = high); 0 and `error` set
    // when the pin has no input cell.
    int ReadInput();
    // Stores `value` for the next scan (any non-zero value shifts as 1); sets `error` when the
    // pin has no output cell.
    void DriveOutput(int value);
    // Switches the output driver on (non-zero) or off through the control cell; a pin without a
    // control cell is left alone.
    void SetOutputEnable(int enable);
    // "PIN_NA" ... "PIN_LINKAGE", "UNKOWN" for any other code.
    const char* TypeName() const;
};
