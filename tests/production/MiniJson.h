#pragma once
// A small JSON reader for the tests of the run record: objects, arrays, strings (with \uXXXX
// escapes below 0x80), numbers, true, false and null. A malformed text gives a null value and
// ok false, so a test can tell a broken record from a missing field.
#include <map>
#include <memory>
#include <string>
#include <vector>

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> fields;

    bool Has(const std::string& key) const { return kind == Kind::Object && fields.count(key) != 0; }
    const JsonValue& operator[](const std::string& key) const {
        static const JsonValue none;
        const auto it = fields.find(key);
        return it == fields.end() ? none : it->second;
    }
};

// Parses the whole text; `ok` false when it is not one JSON value.
JsonValue ParseJson(const std::string& text, bool& ok);
