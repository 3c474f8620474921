#pragma once
// Serial numbers for the production line (FCD section [Serial]): W and A put the run's number
// into the image in memory before writing it, at the flash byte address the section gives, and
// the counter file moves on only after the run succeeded with the data verified. The counter is
// guarded by a lock file beside it ("<Counter>.lock"), held from taking the number to the end of
// the run, so two runs never take the same number; the counter itself is replaced atomically.
#include <cstdint>
#include <string>

#include "platform/LockedFile.h"

enum class SerialFormat { Little, Big, Decimal, Hex };

struct SerialSettings {
    bool present = false;
    int64_t address = 0;      // flash byte address of the first byte
    int length = 0;           // bytes in the image
    SerialFormat format = SerialFormat::Little;
    std::string counterPath;  // the file holding the next number (decimal text)
    uint64_t step = 1;
};

// Reads section [Serial] of the FCD file. 0 (present false without the section), or 1 after a
// message naming the key.
int ReadSerialSettings(const std::string& fcdPath, SerialSettings& settings);

// The bytes the number takes in the image; false when it does not fit in `length` bytes.
bool SerialBytes(const SerialSettings& settings, uint64_t value, std::string& bytes);

// The counter file's pieces, for a run and for the gang program that hands numbers to boards:
// takes the lock beside the counter (waiting while another run holds it), reads the next
// number, and puts a new one in place atomically. 0, or 1 after a message.
int LockSerialCounter(const std::string& counterPath, LockedFile& lock);
int ReadSerialCounter(const std::string& counterPath, uint64_t& value);
int WriteSerialCounter(const std::string& counterPath, uint64_t value);

class SerialNumber {
public:
    // Takes the run's number: `given` (from --serial) when set, otherwise the counter's next
    // one, with the counter locked until this object goes. 0, or 1 after a message.
    int Take(const SerialSettings& settings, bool given, uint64_t givenValue);
    bool Taken() const { return taken; }
    uint64_t Value() const { return value; }
    const std::string& Bytes() const { return bytes; }
    const SerialSettings& Settings() const { return settings; }

    // Puts the number's bytes that fall into [first, first + count) of flash byte addresses
    // into `image` (whose byte 0 is at `first`); returns how many it put there.
    size_t Patch(uint8_t* image, int64_t first, size_t count) const;
    // Whether the flash byte address holds a byte of the number.
    bool Covers(int64_t address) const {
        return taken && address >= settings.address && address < settings.address + static_cast<int64_t>(bytes.size());
    }

    // After a verified success: the counter moves on by Step. 0, or 1 after a message. Does
    // nothing for a number given on the command line.
    int Advance();

private:
    SerialSettings settings;
    bool taken = false;
    bool fromCounter = false;
    uint64_t value = 0;
    std::string bytes;
    LockedFile lock;
};

// The failure line of a number whose bytes are not all inside the data written.
std::string SerialOutsideText();

// The run's serial number (W and A patch it into their data).
extern SerialNumber runSerial;
