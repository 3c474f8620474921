/*
 * Plays the port for a test: the overrides append to one log in call order, and the query methods
 * filter that log without changing it. Direct and queued status reads draw on the same script, one
 * level each. With deferReads set, ReadLater settles the value at once but Sync delivers it, so
 * the target must stay valid until then.
 */
#include "support/RecordingPort.h"

int RecordingPort::Open(std::string& reason) {
    // Counted and logged before the result is checked, so failed attempts show up in both.
    ++opens;
    log.push_back({PortAccess::Kind::Open});
    if (openResult != 0) {
        reason = openReason;
        return openResult;
    }
    isOpen = true;
    return 0;
}

void RecordingPort::Close() {
    ++closes;
    isOpen = false;
    log.push_back({PortAccess::Kind::Close});
}

void RecordingPort::Write(uint16_t address, uint8_t value) {
    log.push_back({PortAccess::Kind::Write, address, value});
}

uint8_t RecordingPort::Answer(uint16_t address) {
    // Reads of other addresses use up no scripted level.
    if (address != statusAddress) return 0;
    int level = 0;
    if (!tdo.empty()) {
        level = tdo.front();
        tdo.pop_front();
    }
    // Bit 4 comes from the script alone, whatever statusIdle holds there: 0x90 reads as 0x80 for a
    // low level and 0x90 for a high one.
    return static_cast<uint8_t>((statusIdle & ~0x10) | (level != 0 ? 0x10 : 0));
}

uint8_t RecordingPort::Read(uint16_t address) {
    const uint8_t value = Answer(address);
    log.push_back({PortAccess::Kind::Read, address, value});
    return value;
}

void RecordingPort::ReadLater(uint16_t address, uint8_t* target) {
    // Taken now, not at Sync, so levels go out in the order of the calls. The log holds this value
    // even while the target still shows 0xEE, and a null target uses up a level too.
    const uint8_t value = Answer(address);
    log.push_back({PortAccess::Kind::Read, address, value, 0, true});
    if (target == nullptr) return;
    if (deferReads) {
        *target = 0xEE;  // not delivered yet
        pending.push_back({target, value});
    } else {
        *target = value;
    }
}

int RecordingPort::Sync() {
    log.push_back({PortAccess::Kind::Sync});
    for (const Pending& p : pending) *p.target = p.value;
    // Without this the next Sync would write through old pointers again.
    pending.clear();
    return failResult;
}

void RecordingPort::Pause(int ms) { log.push_back({PortAccess::Kind::Pause, 0, 0, ms}); }

void RecordingPort::ScriptTdo(std::initializer_list<int> levels) {
    tdo.insert(tdo.end(), levels.begin(), levels.end());
}

void RecordingPort::ScriptTdo(const std::vector<int>& levels) {
    tdo.insert(tdo.end(), levels.begin(), levels.end());
}

std::vector<PortAccess> RecordingPort::Traffic() const {
    std::vector<PortAccess> out;
    for (const PortAccess& a : log)
        if (a.kind == PortAccess::Kind::Write || a.kind == PortAccess::Kind::Read) out.push_back(a);
    return out;
}

std::vector<uint8_t> RecordingPort::WrittenValues() const {
    std::vector<uint8_t> out;
    for (const PortAccess& a : log)
        if (a.kind == PortAccess::Kind::Write) out.push_back(a.value);
    return out;
}

size_t RecordingPort::Count(PortAccess::Kind kind) const {
    size_t n = 0;
    for (const PortAccess& a : log)
        if (a.kind == kind) ++n;
    return n;
}

// Searches from the newest entry back. The result is an int so that -1 cannot be mistaken for a
// written byte.
int RecordingPort::LastWritten(uint16_t address) const {
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->kind == PortAccess::Kind::Write && it->address == address) return it->value;
    return -1;
}
