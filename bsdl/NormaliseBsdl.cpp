#include "bsdl/NormaliseBsdl.h"

#include <cstring>
#include <deque>
#include <memory>

#include "bsdl/BsdlText.h"
#include "platform/Files.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A new, empty scratch file in the working directory (see CreateFreshFile).
File CreateFresh(const char* name) { return File(CreateFreshFile(name)); }

bool IsSeparator(int c) {
    return c != 0 && std::strchr("\"&()*,:;<=>", c) != nullptr;
}

// Pass 1: drops comments, turns control and non-ASCII bytes into blanks and stands every
// separator apart from its neighbours.
bool SeparateBytes(std::FILE* in, std::FILE* out) {
    int held = std::fgetc(in);
    if (held == EOF) return std::ferror(in) == 0;
    bool ended = false;
    int next;
    while ((next = std::fgetc(in)) != EOF) {
        if (held == '-' && next == '-') {
            // The comment goes with its line feed; the byte after it is the new held byte.
            int c;
            while ((c = std::fgetc(in)) != EOF && c != '\n') {
            }
            if (c == EOF || (held = std::fgetc(in)) == EOF) {
                ended = true;
                break;
            }
            continue;
        }
        if (held < 0x20 || held >= 0x80) held = ' ';
        std::fputc(held, out);
        if (IsSeparator(next) && held != ' ') {
            std::fputc(' ', out);
        } else if (IsSeparator(held) && next != ' ') {
            std::fputc(' ', out);
        }
        held = next;
    }
    if (std::ferror(in) != 0) return false;
    if (!ended) std::fputc(held, out);
    return true;
}

// Pass 2: writes the tokens one line, each followed by a blank, leaving out every '" & "'
// triple so that the pieces of a concatenated string become one string.
void JoinTokens(std::FILE* in, std::FILE* out) {
    std::deque<std::string> pending;
    auto push = [&](std::string token) {
        pending.push_back(std::move(token));
        if (pending.size() < 3) return;
        if (pending[0] == "\"" && pending[1] == "&" && pending[2] == "\"") {
            pending.clear();
            return;
        }
        std::fputs(pending.front().c_str(), out);
        std::fputc(' ', out);
        pending.pop_front();
    };
    std::string token;
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        if (IsTokenSpace(c)) {
            if (!token.empty()) push(std::move(token));
            token.clear();
        } else if (c != 0) {
            token.push_back(static_cast<char>(c));
        } else {
            // A NUL byte cannot travel inside a text token; it separates like white space.
            if (!token.empty()) push(std::move(token));
            token.clear();
        }
    }
    if (!token.empty()) push(std::move(token));
    for (const std::string& rest : pending) {
        std::fputs(rest.c_str(), out);
        std::fputc(' ', out);
    }
}

}  // namespace

std::FILE* NormaliseBsdl(const std::string& path) {
    File source(std::fopen(path.c_str(), "rb"));
    if (!source) return nullptr;
    File pass1 = CreateFresh("bsdl1.tmp");
    if (!pass1) return nullptr;
    if (!SeparateBytes(source.get(), pass1.get())) return nullptr;
    source.reset();
    if (std::fflush(pass1.get()) != 0 || std::ferror(pass1.get()) != 0) return nullptr;
    std::rewind(pass1.get());

    File pass2 = CreateFresh("bsdl2.tmp");
    if (!pass2) return nullptr;
    JoinTokens(pass1.get(), pass2.get());
    if (std::ferror(pass1.get()) != 0) return nullptr;
    pass1.reset();
    if (std::fflush(pass2.get()) != 0 || std::ferror(pass2.get()) != 0) return nullptr;
    std::rewind(pass2.get());
    return pass2.release();
}
