// Temporary bodies so that the headers link; replaced step by step by the reader.
#include "bsdl/NormaliseBsdl.h"
#include "device/BsdlDevice.h"

// Gives each reader step a body that touches no file or device data and returns a fixed result or
// the current parseError. NormaliseBsdl hands back null, while ReadBsdlFile sets parseError and
// returns 1 without starting ParseBsdl. NextToken sets parseError too, so the steps that return
// parseError report failure after it.
std::FILE* NormaliseBsdl(const std::string&) { return nullptr; }
int BsdlDevice::ReadBsdlFile(const std::string&, const char*) { parseError = 1; return 1; }
int BsdlDevice::ParseBsdl() { return parseError; }
std::string BsdlDevice::NextToken() { parseError = 1; return {}; }
int BsdlDevice::SkipTo(const std::string&) { return 0; }
int BsdlDevice::Expect(const std::string&) { return 1; }
void BsdlDevice::MarkPosition() {}
void BsdlDevice::GoToMark() {}
int BsdlDevice::FindFromMark(const std::string&) { return 0; }
uint32_t BsdlDevice::ReadBitString() { return 0; }
std::string BsdlDevice::ReadPortField() { return {}; }
// True from the start, so a loop that takes tokens until the end stops although NextToken yields
// only empty strings.
bool BsdlDevice::AtEnd() const { return true; }
int BsdlDevice::ReadPortList() { return parseError; }
int BsdlDevice::ReadUseClause() { return 1; }
int BsdlDevice::ReadPinMap() { return parseError; }
int BsdlDevice::AddGroup(const PinGroup&) { return 1; }
bool BsdlDevice::IsGroup(const std::string&) const { return false; }
int BsdlDevice::GetGroup(PinGroup&) const { return 1; }
int BsdlDevice::AssignPinName(const std::string&, const std::string&) { return 1; }
int BsdlDevice::ReadInstructionRegister() { return parseError; }
int BsdlDevice::ReadBoundaryRegister() { return parseError; }
int BsdlDevice::FindPinByPort(const std::string&) const { return -1; }
BsdlPin* BsdlDevice::FindPin(const std::string&) { return nullptr; }
