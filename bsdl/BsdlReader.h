#pragma once
// The BSDL reader: walks the normalised text of a BSDL file (bsdl/NormaliseBsdl.h) and fills a
// BsdlDevice. The reading steps share one sticky error flag, `parseError`: 0 while reading
// succeeds, else 1, or the -1 / +1 a failed Expect leaves. Once it is set, SkipTo, Expect and
// FindFromMark do nothing, while NextToken, ReadBitString and ReadPortField go on reading.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "bsdl/NormalisedBsdl.h"
#include "device/BsdlDevice.h"

class BsdlReader {
public:
    static constexpr int kMaxTokenLength = 1023;

    explicit BsdlReader(BsdlDevice& target);
    BsdlReader(const BsdlReader&) = delete;
    BsdlReader& operator=(const BsdlReader&) = delete;
    virtual ~BsdlReader() = default;

    // --- reading sequence ---
    // Clears the device, normalises the file, runs Parse. `package` (may be null) replaces
    // the default of the PHYSICAL_PIN_MAP generic. Returns the final parseError; 1 without a
    // message when the file cannot be read.
    int ReadFile(const std::string& path, const char* package = nullptr);
    // Makes `tokens` (already normalised) the text to read, from its start.
    void SetText(std::string tokens);
    void SetText(NormalisedBsdl text);
    // The reading steps in their fixed order over the text. Returns parseError.
    int Parse();
    // Line of the file where reading stopped (the last token read); 0 when unknown.
    int StopLine() const;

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
    // Drops the text (AtEnd is then true).
    void CloseText();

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

    BsdlDevice& device;
    int parseError = 0;
    uint32_t bitStringMask = 0;  // care-mask of the last bit string read
    size_t savedPosition = 0;    // position saved by MarkPosition
    // Set when a token longer than kMaxTokenLength was met; keeps the refusal sticky even
    // across the error reset of FindFromMark.
    bool tokenTooLong = false;

private:
    int Get();
    // Index of the first pin of the port, or -1 (same answer as BsdlDevice::FindPinByPort).
    int PinOfPort(const std::string& port);
    void IndexNewPins();

    NormalisedBsdl text;
    bool open = false;     // a text is set
    size_t position = 0;   // next byte of text.tokens to read
    bool ended = false;    // a read went past the end (cleared by GoToMark)
    size_t lastToken = 0;  // where the last token read began
    std::unordered_map<std::string, int> portIndex;   // first pin of each port name
    size_t indexedPins = 0;                           // pins entered in portIndex
    std::unordered_map<std::string, int> groupIndex;  // first group of each name
};
