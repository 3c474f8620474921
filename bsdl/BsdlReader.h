#pragma once
// The BSDL reader: walks the normalised text of a BSDL file (bsdl/NormaliseBsdl.h) and fills a
// BsdlDevice. The reading steps share one sticky error flag, `parseError`: 0 while reading
// succeeds, else 1, or the -1 / +1 a failed Expect leaves. Once it is set, SkipTo, Expect and
// FindFromMark do nothing, while NextToken, ReadBitString and ReadPortField go on reading.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    // Line of the file where reading stopped: where the first error was met (the token read
    // last before it), else the last token read; 0 when unknown.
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

    // --- statements searched from the entity on, wherever they stand ---
    // Goes to the first "entity NAME is" (text before it, such as header lines that are no
    // VHDL, is passed over), or to the first "entity" when there is none; NextToken then gives
    // the name. Marks where the entity body starts.
    void FindEntity();
    // Goes past "attribute NAME" searched from the entity body start (NAME ignoring case).
    // Like SkipTo: does nothing once parseError is set, sets it and ends the text on a miss.
    int FindAttribute(const std::string& name);
    // Goes past ":=" of "constant NAME : PIN_MAP_STRING :=" searched from the entity body
    // start; an empty NAME takes the first such constant. A declaration without a value (a
    // deferred constant) is passed over. Returns the constant's name, empty on a miss (the
    // position is then unchanged).
    std::string FindPinMapConstant(const std::string& name);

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
    int bitStringEnd = -1;       // byte that ended the last bit string (-1: the end of the text)
    size_t savedPosition = 0;    // position saved by MarkPosition
    // Set when a token longer than kMaxTokenLength was met; keeps the refusal sticky even
    // across the error reset of FindFromMark.
    bool tokenTooLong = false;

private:
    int Get();
    // Notes the line of the first error; called before each read, so the token read last is
    // still the one the error was met at.
    void NoteFailure() {
        if (parseError != 0 && failLine == 0) failLine = text.LineAt(lastToken);
    }
    // The token starting at or after `at`, with `at` moved past it; empty at the end. Reads
    // nothing else: no error, no end state.
    std::string_view TokenAt(size_t& at) const;
    // Moves to the end of the text, as a search that found nothing leaves it.
    void GoToEnd();
    // The reading of INSTRUCTION_OPCODE: the first opcode of each instruction the tool uses.
    void ReadOpcodeTable(bool found[4], uint32_t values[4]);
    // Index of the first pin of the port, or -1 (same answer as BsdlDevice::FindPinByPort).
    int PinOfPort(const std::string& port);
    void IndexNewPins();

    NormalisedBsdl text;
    bool open = false;     // a text is set
    size_t position = 0;   // next byte of text.tokens to read
    bool ended = false;    // a read went past the end (cleared by GoToMark)
    size_t lastToken = 0;  // where the last token read began
    size_t bodyStart = 0;  // just after the entity name
    int failLine = 0;      // line of the first error; 0 while there is none
    std::unordered_map<std::string, int> portIndex;   // first pin of each port name
    size_t indexedPins = 0;                           // pins entered in portIndex
    std::unordered_map<std::string, int> groupIndex;  // first group of each name
    // Per pin: whether its input / output come from cells of their own (INPUT, OUTPUT2,
    // OUTPUT3), which a BIDIR cell does not replace.
    std::vector<char> ownInput;
    std::vector<char> ownOutput;
    std::vector<char> observedOnly;  // input from an OBSERVE_ONLY cell, which INPUT replaces
};
