#pragma once
// A port back end that passes every access on to another one and notes it: writes, reads (with
// the value the back end returned), pauses, and the opening and closing of the port. Queued reads
// are read at once, so it suits back ends that answer at once (the simulated board). The notes
// become text with one access per line, which makes a difference easy to find.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/PortIo.h"

struct TracedAccess {
    enum class Kind : char { Open = 'O', Close = 'C', Write = 'W', Read = 'R', Pause = 'P' };
    Kind kind;
    uint16_t address = 0;
    int value = 0;  // written or read; the milliseconds of a pause
    bool operator==(const TracedAccess&) const = default;
};

class TracingPortIo : public PortIo {
public:
    // `done` gets the trace when this back end goes (the cable that owns it is destroyed).
    TracingPortIo(std::unique_ptr<PortIo> inner,
                  std::function<void(const std::vector<TracedAccess>&)> done);
    ~TracingPortIo() override;

    int Open(std::string& reason) override;
    void Close() override;
    void Write(uint16_t address, uint8_t value) override;
    uint8_t Read(uint16_t address) override;
    void ReadLater(uint16_t address, uint8_t* target) override;
    int Sync() override { return inner->Sync(); }
    void Pause(int ms) override;
    int Failed() const override { return inner->Failed(); }

    const std::vector<TracedAccess>& Trace() const { return trace; }

private:
    std::unique_ptr<PortIo> inner;
    std::function<void(const std::vector<TracedAccess>&)> done;
    std::vector<TracedAccess> trace;
};

// One line per access: "W 378 44", "R 379 10", "P 100", "O", "C" (hexadecimal address and
// value, decimal milliseconds).
std::string FormatPortTrace(const std::vector<TracedAccess>& trace);
// The trace text packed for keeping as test data, and unpacked again. A packed line is either a
// line of the trace or "* <back> <count>": repeat `count` lines starting `back` lines before the
// end of what is unpacked so far (the runs may overlap their own output). Lines starting with
// '#' are comments. Unpack gives the empty text for a malformed packing.
std::string PackTrace(const std::string& text);
std::string UnpackTrace(const std::string& packed);
// Empty when the two traces are equal; otherwise where they first differ (line number, the lines
// on either side) and how long each is.
std::string FirstTraceDifference(const std::string& expected, const std::string& actual);
