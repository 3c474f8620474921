/*
 * Turns the keys of the FCD's Flash section into a ProgramSettings, refusing the first one that
 * cannot be used. Each key is fetched as trimmed text, checked, and either stored or reported
 * through Refuse, whose 1 travels straight back to the caller. The order matters: the poll mode is
 * settled first, because write polling and buffer programming are both checked against it. The
 * buffer size comes last and is read for buffer programming only.
 */
#include "setup/ReadProgramSettings.h"

#include <cctype>
#include <cstdint>

#include "base/Console.h"
#include "base/Text.h"
#include "platform/Ini.h"

namespace {

constexpr int kValueCapacity = 256;

// A key that is absent and one that is present but blank both come back empty, so callers treat
// the two alike.
std::string Value(const std::string& path, const char* key) {
    return Trim(IniGetString("Flash", key, "", kValueCapacity, path));
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 may have.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Returns 1 so that a caller can print the message and fail in a single return statement.
int Refuse(const char* message, const char* key, const std::string& value) {
    PrintMessage(std::string(message) + " - " + key + "=" + value + "\n", 0);
    return 1;
}

// "0" or "1" (absent: `fallback`).
int ReadSwitch(const std::string& path, const char* key, bool fallback, bool& on) {
    const std::string text = Value(path, key);
    on = fallback;
    if (text.empty()) return 0;
    if (text != "0" && text != "1") return Refuse("Bad Flash Switch !", key, text);
    on = text == "1";
    return 0;
}

// A whole number from 0 to `limit` (absent: 0, the default).
int ReadTime(const std::string& path, const char* key, int32_t limit, int32_t& value) {
    const std::string text = Value(path, key);
    value = 0;
    if (text.empty()) return 0;
    // At most nine digits, so std::stoll cannot overflow or throw. A sign, a decimal point or a
    // unit also clears the flag.
    bool digits = text.size() <= 9;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
    }
    // -1 stands for text that is no number, so the range check below refuses it together with
    // numbers above the limit.
    const int64_t number = digits ? std::stoll(text) : -1;
    if (number < 0 || number > limit) return Refuse("Bad Flash Typical Time (a whole number) !", key, text);
    value = static_cast<int32_t>(number);
    return 0;
}

}  // namespace

int ReadProgramSettings(const std::string& path, int dataWidth, ProgramSettings& settings) {
    // Starts from the defaults, so after a refusal the fields of keys not yet read hold defaults
    // and nothing from an earlier call.
    settings = ProgramSettings();
    const std::string poll = Value(path, "Poll");
    // Names match in any letter case, while a refusal shows the value as it was written.
    const std::string pollName = Lower(poll);
    if (pollName.empty() || pollName == "none")
        settings.poll = PollMode::None;
    else if (pollName == "toggle")
        settings.poll = PollMode::Toggle;
    else if (pollName == "data")
        settings.poll = PollMode::Data;
    else if (pollName == "status")
        settings.poll = PollMode::Status;
    else
        return Refuse("Unknown Flash Poll Mode (none, toggle, data, status) !", "Poll", poll);

    if (ReadSwitch(path, "PollWrite", false, settings.pollWrite) != 0) return 1;
    if (ReadSwitch(path, "SkipBlank", true, settings.skipBlank) != 0) return 1;
    // The message can name the value 1 outright: pollWrite is off by default, so only that text
    // turns it on.
    if (settings.pollWrite && settings.poll == PollMode::None)
        return Refuse("Flash Write Poll Needs Poll !", "PollWrite", "1");
    // The limits follow each key's unit: 1000000 is one second for a word time in microseconds,
    // but 1000 seconds for the erase time in milliseconds.
    if (ReadTime(path, "WordProgramTime", 1000000, settings.wordTimeUs) != 0) return 1;
    if (ReadTime(path, "BufferProgramTime", 10000000, settings.bufferTimeUs) != 0) return 1;
    if (ReadTime(path, "BlockEraseTime", 1000000, settings.eraseTimeMs) != 0) return 1;
    if (ReadTime(path, "WordProgramTimeMax", 1000000, settings.wordTimeMaxUs) != 0) return 1;

    const std::string program = Value(path, "Program");
    const std::string programName = Lower(program);
    if (programName.empty() || programName == "word") {
        settings.program = ProgramMode::Word;
    } else if (programName == "buffer") {
        settings.program = ProgramMode::Buffer;
    } else {
        return Refuse("Unknown Flash Program Mode (word, buffer) !", "Program", program);
    }
    // In word mode BufferSize is not looked at, so even an unusable value there is accepted.
    if (settings.program != ProgramMode::Buffer) return 0;

    if (settings.poll == PollMode::None)
        return Refuse("Buffer Program Needs Poll (toggle, data or status) !", "Program", program);
    const std::string size = Value(path, "BufferSize");
    int64_t bytes = 0;
    // Unlike the times, an absent size is refused: buffer mode has no default to fall back on.
    bool digits = !size.empty() && size.size() <= 9;
    for (char c : size) {
        if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
    }
    // For a 2-byte-wide flash the smallest size is 4. 32 passes, since 32 & 31 is 0; 48 is
    // refused, since 48 & 47 is 32.
    if (digits) bytes = std::stoll(size);
    // A power of two of at least two words: buffer lines are aligned to their size.
    if (!digits || bytes < 2LL * dataWidth || bytes > ProgramSettings::kMaxBufferBytes ||
        (bytes & (bytes - 1)) != 0)
        return Refuse("Bad Flash Buffer Size (bytes, a power of two of two words or more) !", "BufferSize", size);
    settings.bufferBytes = static_cast<int32_t>(bytes);
    return 0;
}
