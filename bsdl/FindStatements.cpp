// Searches for the statements of an entity wherever they stand in it, so that the attributes
// and constants may come in any order (vendor tools emit different orders).
#include <string>
#include <string_view>

#include "bsdl/BsdlReader.h"
#include "bsdl/BsdlText.h"

namespace {
bool Is(std::string_view token, std::string_view word) {
    return EqualIgnoringCase(std::string(token), std::string(word));
}
}  // namespace

std::string_view BsdlReader::TokenAt(size_t& at) const {
    const std::string& t = text.tokens;
    while (at < t.size() && IsTokenSpace(static_cast<unsigned char>(t[at]))) ++at;
    const size_t begin = at;
    while (at < t.size() && !IsTokenSpace(static_cast<unsigned char>(t[at]))) ++at;
    return std::string_view(t).substr(begin, at - begin);
}

void BsdlReader::GoToEnd() {
    NoteFailure();
    position = text.tokens.size();
    ended = true;
    if (!text.tokenStarts.empty()) lastToken = text.tokenStarts.back();
}

void BsdlReader::FindEntity() {
    bodyStart = 0;
    if (parseError == 0 && open) {
        size_t at = 0;
        for (;;) {
            const std::string_view token = TokenAt(at);
            if (token.empty()) break;
            if (!Is(token, "entity")) continue;
            const size_t afterEntity = at;
            size_t look = at;
            const std::string_view name = TokenAt(look);
            if (name.empty() || !Is(TokenAt(look), "is")) continue;
            // The body of an entity starts with its generic or its port clause; header text
            // such as "this entity file is ..." does not.
            size_t body = look;
            const std::string_view first = TokenAt(body);
            if (Is(first, "generic") || Is(first, "port")) {
                position = afterEntity;
                lastToken = afterEntity - token.size();
                bodyStart = look;
                return;
            }
        }
    }
    // No declaration of that form: the first "entity" token, as far as it goes.
    SkipTo("entity");
    bodyStart = position;
}

int BsdlReader::FindAttribute(const std::string& name) {
    if (parseError != 0) return 1;
    size_t at = bodyStart;
    for (;;) {
        const std::string_view token = TokenAt(at);
        if (token.empty()) break;
        if (!Is(token, "attribute")) continue;
        size_t look = at;
        const std::string_view which = TokenAt(look);
        if (Is(which, name)) {
            position = look;
            ended = false;
            lastToken = look - which.size();
            return 1;
        }
    }
    GoToEnd();
    parseError = 1;
    NoteFailure();  // the search ran to the end of the text
    return 0;
}

std::string BsdlReader::FindPinMapConstant(const std::string& name) {
    size_t at = bodyStart;
    for (;;) {
        const std::string_view token = TokenAt(at);
        if (token.empty()) return std::string();
        if (!Is(token, "constant")) continue;
        size_t look = at;
        const std::string_view constant = TokenAt(look);
        if (!name.empty() && !Is(constant, name)) continue;
        if (TokenAt(look) != ":" || !Is(TokenAt(look), "PIN_MAP_STRING")) continue;
        // A deferred constant ends here with ";"; only a declaration with its value counts.
        if (TokenAt(look) != ":" || TokenAt(look) != "=") continue;
        position = look;
        ended = false;
        lastToken = look - 1;
        return std::string(constant);
    }
}
