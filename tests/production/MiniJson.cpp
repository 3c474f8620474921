/*
 * Parses JSON by recursive descent over one string. Value picks a branch by the first character
 * and calls itself for nested values, while all the helpers move one shared cursor. Errors don't
 * throw: they clear a flag that is never set again, and the object and array loops stop on it.
 * ParseJson accepts the result only if the flag held and the whole text was used.
 */
#include "MiniJson.h"

#include <cctype>
#include <cstdlib>

namespace {
struct Reader {
    const std::string& s;
    size_t at = 0;
    bool ok = true;

    void Space() {
        while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
    }
    // Skips blanks even when the character doesn't match, and leaves ok alone: a mismatch is an
    // error only if the caller says so.
    bool Take(char c) {
        Space();
        if (at < s.size() && s[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
    // Needs at <= s.size(), or compare throws; Value has checked this before it calls.
    bool Word(const char* word) {
        const std::string w(word);
        if (s.compare(at, w.size(), w) != 0) return false;
        at += w.size();
        return true;
    }
    std::string String() {
        std::string out;
        if (!Take('"')) {
            ok = false;
            return out;
        }
        while (at < s.size() && s[at] != '"') {
            char c = s[at++];
            if (static_cast<unsigned char>(c) < 0x20) ok = false;
            // The escaped character is consumed here, so an escaped quote doesn't end the loop.
            if (c == '\\' && at < s.size()) {
                const char e = s[at++];
                switch (e) {
                    case 'n': c = '\n'; break;
                    case 't': c = '\t'; break;
                    case 'r': c = '\r'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'u':
                        if (at + 4 > s.size()) { ok = false; return out; }
                        c = static_cast<char>(std::strtol(s.substr(at, 4).c_str(), nullptr, 16));
                        at += 4;
                        break;
                    default: c = e;
                }
            }
            out += c;
        }
        // An unterminated string leaves at one past s.size(). The bounds tests in Space, Take and
        // Value allow for that.
        if (at >= s.size()) ok = false;
        ++at;
        return out;
    }
    JsonValue Value(int depth) {
        JsonValue v;
        Space();
        // The outermost value has depth 0, so depth 64 still parses and 65 fails, which bounds the
        // recursion.
        if (depth > 64 || at >= s.size()) {
            ok = false;
            return v;
        }
        const char c = s[at];
        if (c == '{') {
            ++at;
            v.kind = JsonValue::Kind::Object;
            if (Take('}')) return v;
            do {
                Space();
                const std::string key = String();
                if (!Take(':')) ok = false;
                // A repeated key keeps its last value.
                v.fields[key] = Value(depth + 1);
            } while (ok && Take(','));
            if (!Take('}')) ok = false;
        } else if (c == '[') {
            ++at;
            v.kind = JsonValue::Kind::Array;
            // Only an empty array may close here. After a comma a value must follow, so [1,] fails
            // in the number branch.
            if (Take(']')) return v;
            do v.items.push_back(Value(depth + 1));
            while (ok && Take(','));
            if (!Take(']')) ok = false;
        } else if (c == '"') {
            v.kind = JsonValue::Kind::String;
            v.text = String();
        } else if (Word("true")) {
            v.kind = JsonValue::Kind::Bool;
            v.boolean = true;
        } else if (Word("false")) {
            v.kind = JsonValue::Kind::Bool;
        } else if (Word("null")) {
        } else {
            char* end = nullptr;
            v.number = std::strtod(s.c_str() + at, &end);
            // Any unrecognized character ends up here too; strtod then consumes nothing, which
            // marks the error.
            if (end == s.c_str() + at) ok = false;
            at = static_cast<size_t>(end - s.c_str());
            v.kind = JsonValue::Kind::Number;
        }
        return v;
    }
};
}  // namespace

JsonValue ParseJson(const std::string& text, bool& ok) {
    Reader reader{text};
    JsonValue value = reader.Value(0);
    reader.Space();
    ok = reader.ok && reader.at == text.size();
    // A failed parse gives a default value, just as the text null does, so callers must test ok to
    // tell them apart.
    return ok ? value : JsonValue();
}
