#pragma once
// A port back end for tests: logs every access in order, answers status reads from a script of
// TDO levels (status bit 4; low once the script runs out), records pauses without sleeping and
// counts Open/Close. With `deferReads` a queued read is only answered at the next Sync(), as a
// remote back end would, so a caller that uses a value too early reads 0xEE instead.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/PortIo.h"

struct PortAccess {
    enum class Kind { Write, Read, Pause, Sync, Open, Close };
    Kind kind;
    uint16_t address = 0;
    uint8_t value = 0;  // written, or returned
    int ms = 0;         // pauses
    bool queued = false;  // a read made through ReadLater
    bool operator==(const PortAccess&) const = default;
};

class RecordingPort : public PortIo {
public:
    int Open(std::string& reason) override;
    void Close() override;
    void Write(uint16_t address, uint8_t value) override;
    uint8_t Read(uint16_t address) override;
    void ReadLater(uint16_t address, uint8_t* target) override;
    int Sync() override;
    void Pause(int ms) override;
    int Failed() const override { return failResult; }

    // Appends TDO levels (non-zero: high) for the next status reads.
    void ScriptTdo(std::initializer_list<int> levels);
    void ScriptTdo(const std::vector<int>& levels);
    void ClearLog() { log.clear(); }

    // Port traffic only (writes and reads, in order), and its parts.
    std::vector<PortAccess> Traffic() const;
    std::vector<uint8_t> WrittenValues() const;
    size_t Count(PortAccess::Kind kind) const;
    // Last value written to `address`, or -1 when none.
    int LastWritten(uint16_t address) const;

    std::vector<PortAccess> log;
    std::deque<int> tdo;
    uint16_t statusAddress = 0x379;
    uint8_t statusIdle = 0x00;   // status bits other than TDO
    int openResult = 0;          // what Open returns
    std::string openReason;      // and the reason it gives when failing
    int failResult = 0;          // what Failed() returns
    bool deferReads = false;
    int opens = 0;
    int closes = 0;
    bool isOpen = false;

private:
    uint8_t Answer(uint16_t address);
    struct Pending {
        uint8_t* target;
        uint8_t value;
    };
    std::vector<Pending> pending;
};
