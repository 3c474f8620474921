#pragma once
// The description of a JTAG device, as read from its BSDL file: instruction register, expected
// ID code, boundary cells with their safe values, pins and bit_vector groups; and the device's
// boundary register as two vectors of one entry per cell (index = cell number, cell 0 is the
// first bit shifted out and receives the first bit shifted in).
//
// The pins read CaptureBits() and write DriveBits(); a scan chain shifts DriveBits() of every
// member out (concatenated in chain order) and fills CaptureBits() from what comes back. Both
// vectors always hold exactly boundaryLength entries. The device is filled by the BSDL reader
// (bsdl/BsdlReader.h); it knows nothing of the chain it sits on.
#include <cstdint>
#include <string>
#include <vector>

#include "device/BsdlPin.h"
#include "device/PinGroup.h"

class BsdlDevice {
public:
    // Limits of what a file may describe; the reader refuses more.
    static constexpr int kMaxCells = 65536;  // boundary length and cell numbers
    static constexpr int kMaxPins = 16384;   // pins of the port clause
    static constexpr int kMaxGroups = 4096;  // bit_vector ports

    std::string entityName;
    std::string packageName;
    int instructionLength = 0;
    uint32_t bypassOpcode = 0;
    uint32_t extestOpcode = 0;
    uint32_t sampleOpcode = 0;
    uint32_t idcodeOpcode = 0;  // 0xFFFFFFFF when the file names no IDCODE instruction
    uint32_t idMask = 0;        // 1 where the ID code bit counts; 0 = no ID code known
    uint32_t idCode = 0;        // expected ID code, 0 at the X positions
    int boundaryLength = 0;     // set through SetBoundaryLength
    std::vector<int> safeValues;  // per cell: 0 for safe value "0", else 1
    std::vector<BsdlPin> pins;    // in port clause order; add them with AddPin
    std::vector<PinGroup> groups;

    BsdlDevice() = default;
    BsdlDevice(const BsdlDevice&) = delete;
    BsdlDevice& operator=(const BsdlDevice&) = delete;
    virtual ~BsdlDevice() = default;

    // Forgets everything a file gave: back to the state of a new device.
    void Clear();
    // Sizes safeValues and both boundary vectors to `length` cells (clamped to 0..kMaxCells),
    // all entries 0.
    void SetBoundaryLength(int length);
    // Appends a pin, bound to this device's vectors; returns it.
    BsdlPin& AddPin(BsdlPin pin);
    // Binds every pin to this device's vectors again (after pins were edited in place).
    void BindPins();
    int PinCount() const { return static_cast<int>(pins.size()); }

    // Boundary register entries: what the next scan shifts in (non-zero = 1), and what the
    // last capturing scan shifted out (0 = low, non-zero = high).
    std::vector<int>& DriveBits() { return drive; }
    const std::vector<int>& DriveBits() const { return drive; }
    std::vector<int>& CaptureBits() { return capture; }
    const std::vector<int>& CaptureBits() const { return capture; }

    // Copies the safe values into the drive entries. Returns 0.
    int LoadSafeValues();
    // Debug listing on standard output; pin lines only in debug mode. Returns 0.
    int Dump();
    // Compares an ID word read from the device with the expected code and prints the result.
    // 0 when it matches or no ID code is known, 1 on a mismatch.
    int CheckIdCode(uint32_t read);
    // Index of the first pin whose port name equals `name` exactly, or -1.
    int FindPinByPort(const std::string& name) const;
    // First pin whose package pin name equals `name` ignoring case, or null.
    BsdlPin* FindPin(const std::string& name);

private:
    std::vector<int> drive;
    std::vector<int> capture;
};
