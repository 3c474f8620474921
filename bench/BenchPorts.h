#pragma once
// Port back ends for measurements: one that does nothing at all, and one that counts the traffic
// of another back end (or of nothing) on its way through.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/PortIo.h"

// Accepts every write, answers every read with 0 and pauses without sleeping: what is left of a
// run is the tool's own CPU cost.
class NullPort : public PortIo {
public:
    int Open(std::string&) override { return 0; }
    void Write(uint16_t, uint8_t) override {}
    uint8_t Read(uint16_t) override { return 0; }
    void ReadLater(uint16_t, uint8_t* target) override {
        if (target != nullptr) *target = 0;
    }
    void Pause(int) override {}
};

// Port traffic of a run, counted at the back-end interface.
struct PortCounts {
    uint64_t writes = 0;
    uint64_t reads = 0;     // Read and ReadLater together
    uint64_t syncs = 0;     // Sync calls (each may be a round trip on a queuing back end)
    uint64_t pauseMs = 0;   // total of all pauses
    uint64_t Accesses() const { return writes + reads; }
};

// Forwards everything to `inner` (or, without one, behaves as NullPort) and counts it.
class CountingPort : public PortIo {
public:
    explicit CountingPort(std::unique_ptr<PortIo> innerPort = nullptr) : inner(std::move(innerPort)) {}

    int Open(std::string& reason) override { return inner ? inner->Open(reason) : 0; }
    void Close() override {
        if (inner) inner->Close();
    }
    void Write(uint16_t address, uint8_t value) override {
        ++counts.writes;
        if (inner) inner->Write(address, value);
    }
    uint8_t Read(uint16_t address) override {
        ++counts.reads;
        return inner ? inner->Read(address) : 0;
    }
    void ReadLater(uint16_t address, uint8_t* target) override {
        ++counts.reads;
        if (inner)
            inner->ReadLater(address, target);
        else if (target != nullptr)
            *target = 0;
    }
    int Sync() override {
        ++counts.syncs;
        return inner ? inner->Sync() : 0;
    }
    void Pause(int ms) override {
        if (ms > 0) counts.pauseMs += static_cast<uint64_t>(ms);
        if (inner) inner->Pause(ms);
    }
    int Failed() const override { return inner ? inner->Failed() : 0; }

    PortIo* Inner() { return inner.get(); }

    PortCounts counts;

private:
    std::unique_ptr<PortIo> inner;
};
