#include "bsdl/NormaliseBsdl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bsdl/BsdlText.h"
#include "platform/Files.h"
#include "platform/InputFile.h"

namespace {

// The bytes that stand alone as tokens, looked up by byte value.
struct SeparatorTable {
    bool is[256] = {};
    SeparatorTable() {
        for (const char* c = "\"&()*,:;<=>"; *c != 0; ++c) is[static_cast<unsigned char>(*c)] = true;
    }
};

bool IsSeparator(int c) {
    static const SeparatorTable table;
    return c >= 0 && c < 256 && table.is[c];
}

// Line of the source byte behind byte `at` of the first pass's result, for `at` ascending from
// one call to the next; 0 when unknown. `mark` is the walk's place in the marks.
int LineOf(const LineMarks* sourceLines, size_t& mark, size_t at, size_t separatedSize) {
    if (sourceLines == nullptr || sourceLines->empty() || at >= separatedSize) return 0;
    while (mark + 1 < sourceLines->size() && (*sourceLines)[mark + 1].first <= at) ++mark;
    return (*sourceLines)[mark].first <= at ? (*sourceLines)[mark].second : 0;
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
std::string SeparateBytes(std::string_view source, LineMarks* sourceLines) {
    std::string out;
    out.reserve(source.size() + source.size() / 4);
    if (sourceLines != nullptr) sourceLines->clear();
    const size_t size = source.size();
    if (size == 0) return out;
    auto byteAt = [&](size_t at) { return static_cast<unsigned char>(source[at]); };
    int markedLine = 0;  // line of the last mark
    auto put = [&](int c, int line) {
        // Lines only grow along the result: a mark where the line changes says it all.
        if (sourceLines != nullptr && line != markedLine) {
            sourceLines->emplace_back(out.size(), line);
            markedLine = line;
        }
        out.push_back(static_cast<char>(c));
    };
    // The byte held back until the one after it is known, and its line.
    int held = byteAt(0);
    int heldLine = 1;
    size_t next = 1;                      // index of the next byte to read
    int nextLine = held == '\n' ? 2 : 1;  // its line
    bool ended = false;
    while (next < size) {
        const int nextByte = byteAt(next);
        const int lineOfNext = nextLine;
        ++next;
        if (nextByte == '\n') ++nextLine;
        if (held == '-' && nextByte == '-') {
            // The comment goes with its line feed; the byte after it is the new held byte.
            const size_t feed = source.find('\n', next);
            if (feed == std::string_view::npos || feed + 1 >= size) {
                ended = true;
                break;
            }
            // No line feed between `next` and `feed`: the byte after the feed is one line on.
            held = byteAt(feed + 1);
            heldLine = lineOfNext + 1;
            next = feed + 2;
            nextLine = heldLine + (held == '\n' ? 1 : 0);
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
        heldLine = lineOfNext;
    }
    if (!ended) put(held, heldLine);
    return out;
}

// Pass 2: writes the tokens one line, each followed by a blank, leaving out every '" & "'
// triple so that the pieces of a concatenated string become one string.
void JoinTokens(std::string_view separated, const LineMarks* sourceLines, NormalisedBsdl& text) {
    // A token is a run of bytes of `separated`, kept as its place there.
    struct Token {
        size_t begin = 0;
        size_t size = 0;
        int line = 0;
    };
    auto bytes = [&](const Token& token) { return separated.substr(token.begin, token.size); };
    // The last tokens not yet written: a '" & "' triple is only seen with all three.
    Token pending[3];
    size_t held = 0;
    std::string& out = text.tokens;
    out.clear();
    out.reserve(separated.size() + 1);
    text.tokenStarts.clear();
    text.tokenLines.clear();
    auto emit = [&](const Token& token) {
        text.tokenStarts.push_back(out.size());
        text.tokenLines.push_back(token.line);
        out += bytes(token);
        out.push_back(' ');
    };
    auto push = [&](const Token& token) {
        pending[held++] = token;
        if (held < 3) return;
        held = 0;
        if (bytes(pending[0]) == "\"" && bytes(pending[1]) == "&" && bytes(pending[2]) == "\"") return;
        emit(pending[0]);
        pending[0] = pending[1];
        pending[1] = pending[2];
        held = 2;
    };
    size_t begin = 0;
    bool inToken = false;
    size_t mark = 0;
    auto lineOf = [&](size_t at) { return LineOf(sourceLines, mark, at, separated.size()); };
    for (size_t i = 0; i < separated.size(); ++i) {
        const auto c = static_cast<unsigned char>(separated[i]);
        // A NUL byte cannot travel inside a text token; it separates like white space.
        if (IsTokenSpace(c) || c == 0) {
            if (inToken) push(Token{begin, i - begin, lineOf(begin)});
            inToken = false;
        } else if (!inToken) {
            begin = i;
            inToken = true;
        }
    }
    if (inToken) push(Token{begin, separated.size() - begin, lineOf(begin)});
    for (size_t k = 0; k < held; ++k) emit(pending[k]);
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
    LineMarks lines;
    text.separated = SeparateBytes(source, &lines);
    JoinTokens(text.separated, &lines, text);
    return 0;
}

int WriteNormalisedCopies(const NormalisedBsdl& text) {
    if (ReplaceFileWithBytes("bsdl1.tmp", text.separated) != 0) return 1;
    return ReplaceFileWithBytes("bsdl2.tmp", text.tokens);
}
