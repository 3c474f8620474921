#include "bsdl/NormaliseBsdl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "bsdl/BsdlText.h"
#include "platform/Files.h"
#include "platform/InputFile.h"

namespace {

bool IsSeparator(int c) {
    return c != 0 && std::strchr("\"&()*,:;<=>", c) != nullptr;
}

}  // namespace

int NormalisedBsdl::LineAt(size_t position) const {
    if (tokenStarts.empty()) return 0;
    auto after = std::upper_bound(tokenStarts.begin(), tokenStarts.end(), position);
    if (after == tokenStarts.begin()) return tokenLines.front();
    return tokenLines[static_cast<size_t>(after - tokenStarts.begin()) - 1];
}

// Pass 1: drops comments, turns control and non-ASCII bytes into blanks and stands every
// separator apart from its neighbours.
std::string SeparateBytes(std::string_view source, std::vector<int>* sourceLines) {
    std::string out;
    out.reserve(source.size() + source.size() / 4);
    size_t next = 0;  // index of the next byte to read
    int line = 1;     // line of the byte read last
    int heldLine = 1;
    auto get = [&]() -> int {
        if (next >= source.size()) return EOF;
        if (next > 0 && source[next - 1] == '\n') ++line;
        return static_cast<unsigned char>(source[next++]);
    };
    auto put = [&](int c, int at) {
        out.push_back(static_cast<char>(c));
        if (sourceLines != nullptr) sourceLines->push_back(at);
    };
    int held = get();
    heldLine = line;
    if (held == EOF) return out;
    bool ended = false;
    int c;
    while ((c = get()) != EOF) {
        const int nextByte = c;
        const int nextLine = line;
        if (held == '-' && nextByte == '-') {
            // The comment goes with its line feed; the byte after it is the new held byte.
            int d;
            while ((d = get()) != EOF && d != '\n') {
            }
            if (d == EOF || (held = get()) == EOF) {
                ended = true;
                break;
            }
            heldLine = line;
            continue;
        }
        if (held < 0x20 || held >= 0x80) held = ' ';
        put(held, heldLine);
        if (IsSeparator(nextByte) && held != ' ') {
            put(' ', heldLine);
        } else if (IsSeparator(held) && nextByte != ' ') {
            put(' ', heldLine);
        }
        held = nextByte;
        heldLine = nextLine;
    }
    if (!ended) put(held, heldLine);
    return out;
}

// Pass 2: writes the tokens one line, each followed by a blank, leaving out every '" & "'
// triple so that the pieces of a concatenated string become one string.
void JoinTokens(std::string_view separated, const std::vector<int>* sourceLines, NormalisedBsdl& text) {
    struct Token {
        std::string bytes;
        int line;
    };
    std::deque<Token> pending;
    std::string& out = text.tokens;
    out.clear();
    text.tokenStarts.clear();
    text.tokenLines.clear();
    auto emit = [&](const Token& token) {
        text.tokenStarts.push_back(out.size());
        text.tokenLines.push_back(token.line);
        out += token.bytes;
        out.push_back(' ');
    };
    auto push = [&](Token token) {
        pending.push_back(std::move(token));
        if (pending.size() < 3) return;
        if (pending[0].bytes == "\"" && pending[1].bytes == "&" && pending[2].bytes == "\"") {
            pending.clear();
            return;
        }
        emit(pending.front());
        pending.pop_front();
    };
    Token token{std::string(), 0};
    for (size_t i = 0; i < separated.size(); ++i) {
        const auto c = static_cast<unsigned char>(separated[i]);
        // A NUL byte cannot travel inside a text token; it separates like white space.
        if (IsTokenSpace(c) || c == 0) {
            if (!token.bytes.empty()) push(std::move(token));
            token = Token{std::string(), 0};
        } else {
            if (token.bytes.empty()) {
                token.line = sourceLines != nullptr && i < sourceLines->size() ? (*sourceLines)[i] : 0;
            }
            token.bytes.push_back(static_cast<char>(c));
        }
    }
    if (!token.bytes.empty()) push(std::move(token));
    for (const Token& rest : pending) emit(rest);
}

int NormaliseBsdl(const std::string& path, NormalisedBsdl& text) {
    if (!InputFileProblem(path, kMaxBsdlBytes).empty()) return 1;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return 1;
    std::string source;
    char block[65536];
    size_t n;
    // A file that grows while it is read stops at the limit as well.
    while (source.size() <= kMaxBsdlBytes && (n = std::fread(block, 1, sizeof block, in)) > 0)
        source.append(block, n);
    const bool failed = std::ferror(in) != 0 || source.size() > kMaxBsdlBytes;  // a directory, an I/O error
    std::fclose(in);
    if (failed) return 1;
    std::vector<int> lines;
    text.separated = SeparateBytes(source, &lines);
    JoinTokens(text.separated, &lines, text);
    return 0;
}

int WriteNormalisedCopies(const NormalisedBsdl& text) {
    if (ReplaceFileWithBytes("bsdl1.tmp", text.separated) != 0) return 1;
    return ReplaceFileWithBytes("bsdl2.tmp", text.tokens);
}
