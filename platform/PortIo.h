#pragma once
// Byte-wide I/O port access as the cable sees it. A back end moves bytes and knows nothing of JTAG.
#include <cstdint>
#include <span>
#include <string>

#include "platform/PortOp.h"

class PortIo {
public:
    virtual ~PortIo() = default;

    // Makes the port usable. On failure returns non-zero and puts a one-line reason (no line
    // break, no " !") into `reason`; the caller prints it.
    virtual int Open(std::string& reason) = 0;
    // Gives the port back (release a claim, close a descriptor). Safe to call more than once.
    virtual void Close() {}

    virtual void Write(uint16_t address, uint8_t value) = 0;
    virtual uint8_t Read(uint16_t address) = 0;

    // Queues a read whose value is stored into *target (when target is not null) at the latest
    // by the next Sync(). Local back ends read at once; a remote one batches a whole scan.
    virtual void ReadLater(uint16_t address, uint8_t* target) {
        uint8_t value = Read(address);
        if (target != nullptr) *target = value;
    }
    // Carries out `accesses` in order, each one as Write or ReadLater would. A back end that
    // batches its requests takes a whole run of them without a call for each.
    virtual void Transfer(std::span<const PortOp> accesses) {
        for (const PortOp& access : accesses) {
            if (access.read)
                ReadLater(access.address, access.target);
            else
                Write(access.address, access.value);
        }
    }
    // Delivers every queued read. Returns 0, or non-zero once the back end has lost its peer.
    virtual int Sync() { return 0; }
    // Reads queued so far, a running count (0 from a back end that reads at once).
    virtual uint64_t ReadsQueued() const { return 0; }
    // Delivers at least the first `count` reads ever queued (a mark taken from ReadsQueued);
    // later ones may stay queued, so that a remote peer works on them meanwhile. The default
    // delivers every one.
    virtual int SyncReads(uint64_t count) {
        (void)count;
        return Sync();
    }
    // True when SyncReads leaves the later reads queued (a remote back end).
    virtual bool SyncsInPart() const { return false; }

    // The tool pauses for `ms` milliseconds. The default sleeps; a back end that queues sends
    // what it holds first, and a simulated board advances its own clock instead.
    virtual void Pause(int ms);

    // Makes what the back end keeps beyond the run last (the simulated board saves its flash
    // image). Returns 0, or non-zero with a one-line reason (as Open's). Most keep nothing.
    virtual int Persist(std::string& reason) {
        (void)reason;
        return 0;
    }

    // Sticky: non-zero once the back end has failed (peer gone, malformed answer).
    virtual int Failed() const { return 0; }
    // True when queued reads are answered only at Sync, at the cost of a round trip (a remote
    // back end): the cable then queues a window of scans per Sync.
    virtual bool QueuesReads() const { return false; }
};
