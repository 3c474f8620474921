#pragma once
// The description of the JTAG device on the scan chain, as read from its BSDL file: instruction
// register, expected ID code, boundary cells with their safe values, pins and bit_vector groups.
// The reader operations walk the normalised BSDL text (see bsdl/NormaliseBsdl.h) and share one
// sticky error flag, `parseError`: once set, the searching and expecting operations do nothing.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "device/BsdlPin.h"
#include "device/PinGroup.h"

class BsdlDevice {
public:
    static constexpr int kMaxCells = 2048;
    static constexpr int kMaxPins = 1024;
    static constexpr int kMaxGroups = 128;
    static constexpr int kMaxTokenLength = 1023;

    std::array<int, kMaxCells> safeValues{};  // 0 for safe value "0", else 1
    int boundaryLength = 0;
    int pinCount = 0;
    int instructionLength = 0;
    uint32_t bypassOpcode = 0;
    uint32_t extestOpcode = 0;
    uint32_t sampleOpcode = 0;
    uint32_t idcodeOpcode = 0;  // 0xFFFFFFFF when the file names no IDCODE instruction
    int parseError = 0;         // 0 while reading succeeds; 1, or -1/+1 after a mismatch
    std::string entityName;
    std::string packageName;
    std::array<BsdlPin, kMaxPins> pins;
    int* captureSlice = nullptr;  // chain capture entry of cell 0; null until linked
    int* driveSlice = nullptr;    // chain drive entry of cell 0; null until linked
    uint32_t bitStringMask = 0;   // care-mask of the last bit string read
    uint32_t idMask = 0;          // 1 where the ID code bit counts; 0 = no ID code known
    uint32_t idCode = 0;          // expected ID code, 0 at the X positions
    long savedPosition = 0;       // position saved by MarkPosition
    std::FILE* tokenStream = nullptr;  // normalised text, open only during ReadBsdlFile
    int groupCount = 0;
    std::array<PinGroup, kMaxGroups> groups;

    // Chain entries available from the slices (the chain passes 2048 - offset). Cells at or
    // past it are refused. A device that never joined a chain allows kMaxCells cell numbers
    // but links no pin.
    int sliceRoom = 0;
    // Set when a token longer than kMaxTokenLength was met; keeps the refusal sticky even
    // across the error reset of FindFromMark.
    bool tokenTooLong = false;

    BsdlDevice() = default;
    BsdlDevice(const BsdlDevice&) = delete;
    BsdlDevice& operator=(const BsdlDevice&) = delete;
    virtual ~BsdlDevice();

    // --- device ---
    // Joins a chain: cell 0 of this device is entry `offset` of both arrays, `room` entries are
    // available from there. Clears pinCount, groupCount, parseError, boundaryLength and
    // instructionLength.
    void LinkToChain(int* captureArray, int* driveArray, int offset, int room);
    // Copies the safe values into the device's drive entries; 1 when not linked.
    int LoadSafeValues();
    // Debug listing on standard output; pin lines only in debug mode. Returns 0.
    int Dump();
    // Compares an ID word read from the device with the expected code and prints the result.
    // 0 when it matches or no ID code is known, 1 on a mismatch.
    int CheckIdCode(uint32_t read);

    // --- reading sequence ---
    // Normalises the file, runs ParseBsdl, closes the text; returns the final parseError.
    int ReadBsdlFile(const std::string& path, const char* package = nullptr);
    int ParseBsdl();

    // --- token reader ---
    std::string NextToken();
    int SkipTo(const std::string& word);
    int Expect(const std::string& word);
    void MarkPosition();
    void GoToMark();
    int FindFromMark(const std::string& word);
    uint32_t ReadBitString();
    std::string ReadPortField();
    bool AtEnd() const;

    // --- package, port list and pin map ---
    int ReadPortList();
    int ReadUseClause();
    int ReadPinMap();
    int AddGroup(const PinGroup& group);
    bool IsGroup(const std::string& name) const;
    int GetGroup(PinGroup& group) const;
    int AssignPinName(const std::string& port, const std::string& pin);

    // --- instruction and boundary registers ---
    int ReadInstructionRegister();
    int ReadBoundaryRegister();
    // Index of the first pin whose port name equals `name` exactly, or -1.
    int FindPinByPort(const std::string& name) const;
    // First pin whose package pin name equals `name` ignoring case, or null.
    BsdlPin* FindPin(const std::string& name);
};
