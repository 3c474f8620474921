#pragma once
// A small board behind the cable for the flash operation tests: a TAP with SAMPLE and EXTEST on
// a boundary register, pins with control/output/input cells, and a flash that keeps its words in
// memory (programming only clears bits), logs every write cycle it sees and notes bus faults.
// It also programs the test programmer's chain and pin map with the same layout, so the two
// always agree. With `queuesReads` it answers queued status reads only at Sync, as a remote
// back end does, so a walk that uses a capture before the cable's Flush reads 0xEE; with
// `syncsInPart` as well, SyncReads delivers only the reads asked for, as the remote one does.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cable/TapState.h"
#include "platform/PortIo.h"

class FlashProgrammer;

struct FakeCells {
    int control = -1;
    int output = -1;
    int input = -1;
};

struct WriteCycleSeen {
    uint32_t address = 0;
    uint32_t data = 0;
    bool operator==(const WriteCycleSeen&) const = default;
};

class FakeBoard : public PortIo {
public:
    static constexpr int kIrLength = 4;
    static constexpr uint32_t kExtest = 0x0;
    static constexpr uint32_t kSample = 0x1;
    static constexpr uint32_t kBypass = 0xF;
    static constexpr int kEnable = 0;  // control cell value that enables a driver

    FakeBoard(int dataWidth, int addrWidth);

    // Fills the programmer's chain (device, pins, cells, safe values), its pin names and
    // widths, assigns the pin map and opens the cable on this board (which the cable then owns).
    // Returns the result of the pin map's Assign.
    static int Attach(FlashProgrammer& programmer, FakeBoard*& board, int dataWidth,
                      int addrWidth);

    int Open(std::string&) override { return 0; }
    void Write(uint16_t address, uint8_t value) override;
    uint8_t Read(uint16_t address) override;
    void ReadLater(uint16_t address, uint8_t* target) override;
    int Sync() override;
    uint64_t ReadsQueued() const override { return readsQueued; }
    int SyncReads(uint64_t count) override;
    bool SyncsInPart() const override { return syncsInPart; }
    bool QueuesReads() const override { return queuesReads; }
    void Pause(int ms) override { pauses.push_back(ms); }
    // Number of pauses of exactly `ms` milliseconds (the cable's own are 1 ms).
    int PausesOf(int ms) const {
        return static_cast<int>(std::count(pauses.begin(), pauses.end(), ms));
    }

    // Flash contents, dataWidth bytes per word in line order (byte 0 = data lines 0 to 7).
    std::vector<uint8_t> memory;
    std::vector<WriteCycleSeen> cycles;
    std::vector<std::string> faults;
    int updateDrCount = 0;   // data-register scans that reached Update-DR
    int boundaryUpdates = 0; // of those, scans of the boundary register (SAMPLE or EXTEST)
    long long portAccesses = 0;
    std::vector<int> pauses;
    bool queuesReads = false;
    int roundTrips = 0;  // Syncs that delivered queued reads
    bool syncsInPart = false;
    int partialSyncs = 0;       // SyncReads that left later reads queued
    size_t mostLeftQueued = 0;  // the most reads a SyncReads left queued
    size_t QueuedReads() const { return queued.size(); }
    // Called after each data-register scan reaches Update-DR (updateDrCount already counted).
    std::function<void()> onUpdateDr;
    uint8_t lastWritten = 0;
    bool inReset() const { return state == TapState::TestLogicReset; }
    // The drive values latched by the last boundary update.
    const std::vector<int>& Latch() const { return latch; }
    std::vector<int> safeValues;

    int dataWidth;
    int addrWidth;
    int cellCount = 0;
    std::vector<FakeCells> addrLines, dataLines;
    FakeCells csLine, wrLine, rdLine;

private:
    void Clock(bool tms, bool tdi);
    void Capture();
    void Update();
    bool Driven(const FakeCells& line) const;
    int DeviceLevel(const FakeCells& line) const;
    bool FlashDrives() const;
    uint32_t Address() const;

    TapState state = TapState::TestLogicReset;
    uint32_t instruction = kBypass;
    uint32_t irShift = 0;
    std::vector<int> shift;
    std::vector<int> latch;
    bool extest = false;
    bool bypassBit = false;
    uint8_t lastData = 0xFF;
    bool writing = false;   // CS and WR both low at the last update
    uint32_t latchedAddress = 0;
    struct QueuedRead {
        uint8_t* target;
        uint8_t value;
        uint64_t number;  // 1 for the first read queued
    };
    uint64_t readsQueued = 0;
    std::vector<QueuedRead> queued;
};
