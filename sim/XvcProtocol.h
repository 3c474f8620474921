#pragma once
// The server side of XVC 1.0 on a board behind the cable port (the simulated one): getinfo:
// offers vectors of up to `vectorBytes` bytes, settck: takes any period and answers it, shift:
// clocks the board's TAP once per bit — TMS and TDI set with TCK low, TDO read, TCK high — and
// answers the TDO bits read, packed as the request's vectors (bit i in byte i / 8, bit i % 8).
// Anything else, or a shift longer than offered, ends the session.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/PortIo.h"
#include "sim/BoardProtocol.h"

class XvcProtocol : public BoardProtocol {
public:
    static constexpr uint32_t kDefaultVectorBytes = 16384;

    explicit XvcProtocol(PortIo& board, uint32_t vectorBytes = kDefaultVectorBytes);

    size_t Feed(std::span<const uint8_t> in, std::string& answers) override;
    bool QuitSeen() const override { return ended; }
    std::string EndReason() const override { return endReason; }
    std::string Summary() const override;

    uint64_t Shifts() const { return shifts; }
    uint64_t Clocks() const { return clocks; }
    uint32_t LastPeriodNs() const { return periodNs; }

private:
    // Handles the command at the front of `pending` when it is whole; false when more is needed
    // (or the session ended).
    bool Step(std::string& answers);
    void Shift(const uint8_t* tms, const uint8_t* tdi, uint32_t count, std::string& answers);
    void End(const std::string& reason);

    PortIo& board;
    uint32_t vectorBytes;
    std::vector<uint8_t> pending;
    size_t head = 0;
    bool ended = false;
    std::string endReason;
    uint64_t shifts = 0;
    uint64_t clocks = 0;
    uint64_t infos = 0;
    uint64_t settcks = 0;
    uint32_t periodNs = 0;
};
