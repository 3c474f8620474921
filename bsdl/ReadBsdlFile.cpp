// Entry of the BSDL reader: normalise the file, run the reading steps in their fixed order over
// the token stream and hand back the sticky error flag.
#include "bsdl/ReadBsdlFile.h"

#include <utility>

#include "base/Console.h"
#include "bsdl/BsdlReader.h"
#include "bsdl/NormaliseBsdl.h"

int BsdlReader::ReadFile(const std::string& path, const char* package) {
    device.Clear();
    device.packageName = package != nullptr ? package : "";
    parseError = 0;
    tokenTooLong = false;
    portIndex.clear();
    indexedPins = 0;
    groupIndex.clear();
    ownInput.clear();
    ownOutput.clear();
    observedOnly.clear();
    NormalisedBsdl normalised;
    if (NormaliseBsdl(path, normalised) != 0) {
        CloseText();
        parseError = 1;
        return 1;
    }
    // The normalised text is read from memory; the copies on disk only help debugging, so a
    // working directory that cannot take them does not fail the read.
    if (DebugMode()) (void)WriteNormalisedCopies(normalised);
    SetText(std::move(normalised));
    Parse();
    NoteFailure();
    CloseText();
    return parseError;
}

int BsdlReader::Parse() {
    FindEntity();
    device.entityName = NextToken();
    ReadPortList();
    ReadUseClause();
    ReadPinMap();
    ReadInstructionRegister();
    ReadBoundaryRegister();
    return parseError;
}

int ReadBsdlFile(const std::string& path, BsdlDevice& device, const char* package, int* stopLine) {
    BsdlReader reader(device);
    const int result = reader.ReadFile(path, package);
    if (stopLine != nullptr) *stopLine = reader.StopLine();
    return result;
}
