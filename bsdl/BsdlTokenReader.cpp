// Token operations over the normalised BSDL text. They share the sticky `parseError`: once it
// is set, SkipTo, Expect and FindFromMark do nothing, while NextToken, ReadBitString and
// ReadPortField go on reading.
#include <string>

#include "base/Console.h"
#include "bsdl/BsdlText.h"
#include "device/BsdlDevice.h"

std::string BsdlDevice::NextToken() {
    std::string token;
    if (tokenStream == nullptr) {
        parseError = 1;
        return token;
    }
    int c;
    do {
        c = std::fgetc(tokenStream);
    } while (c != EOF && IsTokenSpace(c));
    if (c == EOF) {
        parseError = 1;
        return token;
    }
    bool cut = false;
    while (c != EOF && !IsTokenSpace(c)) {
        if (token.size() < static_cast<size_t>(kMaxTokenLength)) {
            token.push_back(static_cast<char>(c));
        } else {
            cut = true;
        }
        c = std::fgetc(tokenStream);
    }
    if (cut) {
        // Refused rather than read into a buffer it does not fit; the cut token is returned.
        tokenTooLong = true;
        parseError = 1;
        PrintMessage("Token Too Long !", 0);
    }
    return token;
}

int BsdlDevice::SkipTo(const std::string& word) {
    if (parseError != 0) return 1;
    for (;;) {
        const std::string token = NextToken();
        if (token.empty() && AtEnd()) {
            parseError = 1;
            return 0;
        }
        if (EqualIgnoringCase(token, word)) return 1;
    }
}

int BsdlDevice::Expect(const std::string& word) {
    if (parseError != 0) return 1;
    const std::string token = NextToken();
    if (token.empty() && AtEnd()) {
        parseError = 1;
        PrintMessage("Syntax ERROR ! ", 0);
        PrintMessage(" - " + word + " NOT found", 0);
        return 1;
    }
    // A cut token has already set the error to 1; a prefix that compares equal keeps it.
    if (tokenTooLong) return 1;
    parseError = CompareIgnoringCase(token, word);
    return parseError;
}

void BsdlDevice::MarkPosition() {
    savedPosition = tokenStream != nullptr ? std::ftell(tokenStream) : 0;
}

void BsdlDevice::GoToMark() {
    if (tokenStream == nullptr) return;
    // fseek clears the end state.
    if (std::fseek(tokenStream, savedPosition, SEEK_SET) != 0) std::clearerr(tokenStream);
}

int BsdlDevice::FindFromMark(const std::string& word) {
    if (parseError != 0) return 0;
    GoToMark();
    const int found = SkipTo(word);
    // A miss is not an error here; a refused token stays refused.
    parseError = tokenTooLong ? 1 : 0;
    return found != 0 ? 1 : 0;
}

uint32_t BsdlDevice::ReadBitString() {
    uint32_t value = 0;
    uint32_t mask = 0;
    if (tokenStream != nullptr) {
        for (;;) {
            const int c = std::fgetc(tokenStream);
            if (c == ' ') continue;
            if (c == '0') {
                value <<= 1;
                mask = (mask << 1) | 1u;
            } else if (c == '1') {
                value = (value << 1) | 1u;
                mask = (mask << 1) | 1u;
            } else if (c == 'X' || c == 'x') {
                value <<= 1;
                mask <<= 1;
            } else {
                break;
            }
        }
    }
    bitStringMask = mask;
    return value;
}

std::string BsdlDevice::ReadPortField() {
    std::string field = NextToken();
    while (!AtEnd()) {
        const std::string token = NextToken();
        if (token == ",") break;
        if (token == "(" || token == ")") continue;
        field += token;
    }
    return field;
}

bool BsdlDevice::AtEnd() const {
    return tokenStream == nullptr || std::feof(tokenStream) != 0;
}
