// Token operations over the normalised text. They share the sticky `parseError`: once it is
// set, SkipTo, Expect and FindFromMark do nothing, while NextToken, ReadBitString and
// ReadPortField go on reading.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "base/Console.h"
#include "bsdl/BsdlReader.h"
#include "bsdl/BsdlText.h"

BsdlReader::BsdlReader(BsdlDevice& target) : device(target) {}

void BsdlReader::SetText(std::string tokens) {
    NormalisedBsdl plain;
    plain.tokens = std::move(tokens);
    SetText(std::move(plain));
}

void BsdlReader::SetText(NormalisedBsdl normalised) {
    text = std::move(normalised);
    open = true;
    position = 0;
    ended = false;
    lastToken = 0;
    savedPosition = 0;
    failLine = 0;
}

void BsdlReader::CloseText() {
    open = false;
    position = 0;
    ended = false;
}

int BsdlReader::StopLine() const {
    if (parseError != 0 && failLine != 0) return failLine;
    return text.LineAt(lastToken);
}

int BsdlReader::Get() {
    NoteFailure();
    if (!open || position >= text.tokens.size()) {
        ended = true;
        return EOF;
    }
    return static_cast<unsigned char>(text.tokens[position++]);
}

std::string BsdlReader::NextToken() {
    std::string token;
    if (!open) {
        parseError = 1;
        return token;
    }
    // The bytes are looked at in place; what Get would do byte by byte (note a failure, see
    // the end) is done once.
    NoteFailure();
    const std::string& t = text.tokens;
    const size_t size = t.size();
    while (position < size && IsTokenSpace(static_cast<unsigned char>(t[position]))) ++position;
    if (position >= size) {
        ended = true;
        parseError = 1;
        return token;
    }
    lastToken = position;
    const size_t begin = position;
    while (position < size && !IsTokenSpace(static_cast<unsigned char>(t[position]))) ++position;
    const size_t length = position - begin;
    // The blank after the token is read with it.
    if (position < size) {
        ++position;
    } else {
        ended = true;
    }
    const size_t kept = std::min(length, static_cast<size_t>(kMaxTokenLength));
    token.assign(t, begin, kept);
    if (kept < length) {
        // Refused rather than read into a buffer it does not fit; the cut token is returned.
        tokenTooLong = true;
        parseError = 1;
        PrintMessage("Token Too Long !", 0);
    }
    return token;
}

int BsdlReader::SkipTo(const std::string& word) {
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

int BsdlReader::Expect(const std::string& word) {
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

void BsdlReader::MarkPosition() { savedPosition = open ? position : 0; }

void BsdlReader::GoToMark() {
    if (!open) return;
    position = savedPosition <= text.tokens.size() ? savedPosition : text.tokens.size();
    ended = false;
}

int BsdlReader::FindFromMark(const std::string& word) {
    if (parseError != 0) return 0;
    GoToMark();
    const int found = SkipTo(word);
    // A miss is not an error here; a refused token stays refused.
    parseError = tokenTooLong ? 1 : 0;
    if (parseError == 0) failLine = 0;
    return found != 0 ? 1 : 0;
}

uint32_t BsdlReader::ReadBitString() {
    uint32_t value = 0;
    uint32_t mask = 0;
    bitStringEnd = -1;
    if (open) {
        for (;;) {
            const int c = Get();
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
                bitStringEnd = c;
                break;
            }
        }
    }
    bitStringMask = mask;
    return value;
}

std::string BsdlReader::ReadPortField() {
    std::string field = NextToken();
    while (!AtEnd()) {
        const std::string token = NextToken();
        if (token == ",") break;
        if (token == "(" || token == ")") continue;
        field += token;
    }
    return field;
}

bool BsdlReader::AtEnd() const { return !open || ended; }
