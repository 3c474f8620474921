// Entry of the BSDL reader: normalise the file, run the reading steps in their fixed order over
// the token stream, close it and hand back the sticky error flag.
#include "bsdl/NormaliseBsdl.h"
#include "device/BsdlDevice.h"

int BsdlDevice::ReadBsdlFile(const std::string& path, const char* package) {
    if (tokenStream != nullptr) {
        std::fclose(tokenStream);
        tokenStream = nullptr;
    }
    tokenStream = NormaliseBsdl(path);
    if (tokenStream == nullptr) {
        parseError = 1;
        return 1;
    }
    packageName = package != nullptr ? package : "";
    ParseBsdl();
    std::fclose(tokenStream);
    tokenStream = nullptr;
    return parseError;
}

int BsdlDevice::ParseBsdl() {
    SkipTo("entity");
    entityName = NextToken();
    ReadPortList();
    ReadUseClause();
    ReadPinMap();
    ReadInstructionRegister();
    ReadBoundaryRegister();
    return parseError;
}
