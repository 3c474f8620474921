#include "app/SerialNumber.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Console.h"
#include "base/Text.h"
#include "platform/Files.h"
#include "platform/Ini.h"
#include "platform/Pause.h"
#include "platform/StopSignals.h"

SerialNumber runSerial;

namespace {
constexpr const char* kSection = "Serial";
// How long a run waits for another run's lock on the counter before it gives up.
constexpr int kLockWaitMs = 10 * 60 * 1000;

int Refuse(const std::string& text) {
    PrintMessage("\n[Serial]\n" + text + " !\n", 0);
    return 1;
}

std::string HexAddress(int64_t address) {
    std::ostringstream text;
    text << "0x" << std::uppercase << std::hex << address;
    return text.str();
}

std::string Get(const std::string& key, const std::string& path) {
    return StripComment(IniGetString(kSection, key, "", 1024, path));
}
}  // namespace

int ReadSerialSettings(const std::string& fcdPath, SerialSettings& settings) {
    settings = SerialSettings();
    if (!IniHasSection(kSection, fcdPath)) return 0;
    settings.present = true;
    uint64_t number = 0;
    const std::string address = Get("Address", fcdPath);
    if (!ParseUnsigned64(address, number, true) || number >= (uint64_t{1} << 31))
        return Refuse("Bad Serial Address: " + address + " (a hex byte address in the flash)");
    settings.address = static_cast<int64_t>(number);

    const std::string format = Get("Format", fcdPath);
    if (format.empty() || EqualNoCase(format, "little")) {
        settings.format = SerialFormat::Little;
    } else if (EqualNoCase(format, "big")) {
        settings.format = SerialFormat::Big;
    } else if (EqualNoCase(format, "decimal")) {
        settings.format = SerialFormat::Decimal;
    } else if (EqualNoCase(format, "hex")) {
        settings.format = SerialFormat::Hex;
    } else {
        return Refuse("Bad Serial Format: " + format + " (little, big, decimal or hex)");
    }
    const bool binary = settings.format == SerialFormat::Little || settings.format == SerialFormat::Big;
    const std::string length = Get("Length", fcdPath);
    const uint64_t maxLength = binary ? 8 : 20;
    if (!ParseUnsigned64(length, number, false) || number < 1 || number > maxLength)
        return Refuse("Bad Serial Length: " + length + " (1 to " + std::to_string(maxLength) + " bytes for " +
                      (binary ? "binary" : "text") + ")");
    settings.length = static_cast<int>(number);

    const std::string step = Get("Step", fcdPath);
    if (!step.empty() && (!ParseUnsigned64(step, number, false) || number < 1))
        return Refuse("Bad Serial Step: " + step + " (a decimal number of at least 1)");
    settings.step = step.empty() ? 1 : number;

    settings.counterPath = Get("Counter", fcdPath);
    if (settings.counterPath.empty()) return Refuse("Miss Serial Counter (the file holding the next number)");
    return 0;
}

bool SerialBytes(const SerialSettings& settings, uint64_t value, std::string& bytes) {
    const size_t length = static_cast<size_t>(settings.length);
    bytes.clear();
    switch (settings.format) {
        case SerialFormat::Little:
        case SerialFormat::Big: {
            if (length < 8 && (value >> (8 * length)) != 0) return false;
            for (size_t i = 0; i < length; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
            if (settings.format == SerialFormat::Big) bytes = std::string(bytes.rbegin(), bytes.rend());
            return true;
        }
        case SerialFormat::Decimal:
        case SerialFormat::Hex: {
            std::ostringstream text;
            if (settings.format == SerialFormat::Hex) text << std::uppercase << std::hex;
            text << value;
            const std::string digits = text.str();
            if (digits.size() > length) return false;
            bytes = std::string(length - digits.size(), '0') + digits;
            return true;
        }
    }
    return false;
}

int LockSerialCounter(const std::string& path, LockedFile& lock) {
    const std::string lockPath = path + ".lock";
    std::string error;
    bool nameTaken = false;
    if (!lock.CreateNew(lockPath, nameTaken, error)) {
        if (!nameTaken) return Refuse("Cannot create the serial counter's lock file - " + lockPath + ": " + error);
        if (lock.OpenExisting(lockPath, error) != LockedFile::Opened::Yes)
            return Refuse("Cannot open the serial counter's lock file - " + lockPath + ": " + error);
    }
    if (!lock.IsRegular()) return Refuse("Cannot use the serial counter's lock file - " + lockPath + ": not a regular file");
    bool told = false;
    for (int waited = 0;; waited += 100) {
        long holder = 0;
        const LockedFile::Lock result = lock.TryLock(holder, error);
        if (result == LockedFile::Lock::Taken) return 0;
        if (result == LockedFile::Lock::Failed) return Refuse("Cannot lock the serial counter - " + lockPath + ": " + error);
        if (StopRequested()) return 1;
        if (waited >= kLockWaitMs) return Refuse("The serial counter " + path + " stays locked by another run");
        if (!told) {
            PrintMessage("\n[Serial]\nWaiting for the serial counter " + path +
                             (holder != 0 ? " (held by process " + std::to_string(holder) + ")" : "") + " ...\n",
                         0);
            ConsoleFlush();
            told = true;
        }
        SleepMs(100);
    }
}

int ReadSerialCounter(const std::string& path, uint64_t& value) {
    // A counter reached through a link would be replaced by a file of its own after the board,
    // leaving the file the link names to hand out the same numbers again.
    std::error_code linkError;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, linkError)))
        return Refuse("Cannot use the serial counter - " + path + ": a symbolic link; name the file it points to");
    const PathKind kind = KindOfPath(path);
    if (kind != PathKind::Regular)
        return Refuse("Cannot read the serial counter - " + path + ": " +
                      (kind == PathKind::Missing ? "No such file (write the first number into it)" : "not a regular file"));
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char c = 0;
    while (text.size() < 64 && in.get(c)) text += c;
    if (!in.eof() && text.size() >= 64) return Refuse("Bad serial counter - " + path + ": it must hold one decimal number");
    if (!ParseUnsigned64(Trim(text), value, false))
        return Refuse("Bad serial counter - " + path + ": it must hold one decimal number");
    return 0;
}

int WriteSerialCounter(const std::string& path, uint64_t value) {
    if (ReplaceFileWithBytes(path.c_str(), std::to_string(value) + "\n") != 0)
        return Refuse("Cannot write the serial counter " + path);
    return 0;
}

int SerialNumber::Take(const SerialSettings& wanted, bool given, uint64_t givenValue) {
    settings = wanted;
    if (given) {
        value = givenValue;
    } else {
        if (LockSerialCounter(settings.counterPath, lock) != 0) return 1;
        if (ReadSerialCounter(settings.counterPath, value) != 0) return 1;
        // Checked before the number is written: the counter must be able to move past it.
        if (value > UINT64_MAX - settings.step) return Refuse("The serial counter cannot move past " + std::to_string(value));
        fromCounter = true;
    }
    if (!SerialBytes(settings, value, bytes))
        return Refuse("Serial number " + std::to_string(value) + " does not fit in " + std::to_string(settings.length) +
                      " bytes");
    taken = true;
    PrintMessage("\n[Serial]\nSerial number " + std::to_string(value) + " at " + HexAddress(settings.address) + "\n", 0);
    return 0;
}

std::string SerialOutsideText() {
    const SerialSettings& settings = runSerial.Settings();
    return "Serial number at " + HexAddress(settings.address) + " (" + std::to_string(settings.length) +
           " bytes) lies outside the data written !\n";
}

size_t SerialNumber::Patch(uint8_t* image, int64_t first, size_t count) const {
    if (!taken) return 0;
    size_t put = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int64_t at = settings.address + static_cast<int64_t>(i) - first;
        if (at < 0 || at >= static_cast<int64_t>(count)) continue;
        image[at] = static_cast<uint8_t>(bytes[i]);
        ++put;
    }
    return put;
}

int SerialNumber::Advance() {
    if (!taken || !fromCounter) return 0;
    if (value > UINT64_MAX - settings.step) return Refuse("The serial counter cannot move past " + std::to_string(value));
    if (WriteSerialCounter(settings.counterPath, value + settings.step) != 0) return 1;
    fromCounter = false;  // once only
    return 0;
}
