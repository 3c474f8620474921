#pragma once
// An SpiMaster that drives the simulated serial flash's pins directly, the way a master over the
// boundary-scan register does: every change of the lines is one "scan" that first captures the
// levels the pins show and then updates the drivers, each clock is two scans (SCK low with the
// next IO0 bit, SCK high) and a clock's MISO bit is captured by the scan after its high one.
// Broken wiring between master and chip can be set up; the chip's faults and the scans made are
// kept for the tests.
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "flash/SpiMaster.h"
#include "sim/SimSpiFlash.h"

struct ModelWiring {
    bool openSck = false;    // the chip sees the line's pull-up (high)
    bool openMosi = false;
    bool openCs = false;
    bool openMiso = false;   // the master sees its pull-up
    int misoStuck = -1;      // 0 or 1: MISO shorted to that level
    bool quadWired = true;   // WP and HOLD wired (else the chip sees them pulled up)
    int sckStuck = -1;       // 0 or 1: SCK shorted (the chip sees that level; CheckLine tells)
};

class ModelSpiMaster : public SpiMaster {
public:
    explicit ModelSpiMaster(SimSpiFlash& flash, ModelWiring broken = {}, int ahead = 1)
        : chip(flash), wiring(broken), askAhead(ahead) {
        Apply();
    }

    void Select() override {
        drive.sck = false;
        drive.cs = false;
        Scan();
    }
    void Deselect() override {
        drive.sck = false;
        drive.cs = true;
        drive.driven = 0x0D;  // IO0, WP#, HOLD# driven again (high) once the chip is off
        drive.io = 0x0D;
        Scan();
    }
    void Send(std::span<const uint8_t> bytes) override {
        for (uint8_t byte : bytes)
            for (int bit = 7; bit >= 0; --bit) Clock((byte >> bit) & 1, false, kNone);
    }
    Ticket Receive(size_t count) override {
        const Ticket ticket = NewAnswer(count, false);
        for (size_t i = 0; i < 8 * count; ++i) Clock(0, false, ticket);
        return ticket;
    }
    void Dummy(int clocks, bool quad) override {
        for (int i = 0; i < clocks; ++i) Clock(0, quad, kNone);
    }
    Ticket ReceiveQuad(size_t count) override {
        const Ticket ticket = NewAnswer(count, true);
        for (size_t i = 0; i < 2 * count; ++i) Clock(0, true, ticket);
        return ticket;
    }
    bool Take(Ticket ticket, std::span<uint8_t> out) override {
        auto it = answers.find(ticket);
        if (it != answers.end() && it->second.bits < 8 * it->second.bytes.size() && due == ticket) {
            // The last bit waits for the next scan: make it now (the next clock's low half).
            drive.sck = false;
            Scan();
        }
        bool ok = it != answers.end();
        for (size_t i = 0; i < out.size(); ++i) out[i] = ok && i < it->second.bytes.size() ? it->second.bytes[i] : 0xFF;
        answers.erase(answers.begin(), it == answers.end() ? it : std::next(it));
        return ok;
    }
    void Pause(int ms) override { nowUs += static_cast<uint64_t>(ms) * 1000; }
    void Idle(int microseconds) override { nowUs += static_cast<uint64_t>(microseconds); }
    bool Lost() const override { return false; }
    int AskAhead() const override { return askAhead; }
    bool QuadWired() const override { return wiring.quadWired; }
    SpiLineCheck CheckLine(SpiLine line) override {
        if ((line == SpiLine::Wp || line == SpiLine::Hold) && !wiring.quadWired) return SpiLineCheck::NotReadable;
        if (line == SpiLine::Sck && wiring.sckStuck >= 0)
            return wiring.sckStuck ? SpiLineCheck::StuckHigh : SpiLineCheck::StuckLow;
        return SpiLineCheck::Follows;
    }

    // The lines as the chip sees them.
    SimSpiLines ChipLines() const {
        SimSpiLines l;
        l.cs = wiring.openCs ? true : drive.cs;
        l.sck = wiring.sckStuck >= 0 ? wiring.sckStuck != 0 : wiring.openSck ? true : drive.sck;
        uint8_t driven = drive.driven;
        if (wiring.openMosi) driven &= static_cast<uint8_t>(~0x01);
        if (!wiring.quadWired) driven &= 0x03;
        l.io = static_cast<uint8_t>((drive.io & driven) | (~driven & 0x0F));  // undriven: pulled up
        l.driven = driven;
        return l;
    }

    std::vector<SimFault> faults;
    uint64_t scans = 0;
    uint64_t nowUs = 0;
    uint64_t usPerScan = 1;

private:
    static constexpr Ticket kNone = 0;
    struct Answer {
        std::vector<uint8_t> bytes;
        bool quad = false;
        size_t bits = 0;
    };

    Ticket NewAnswer(size_t count, bool quad) {
        const Ticket ticket = ++lastTicket;
        answers[ticket] = Answer{std::vector<uint8_t>(count, 0), quad, 0};
        return ticket;
    }
    // One clock: the low scan (skipped when nothing would change) with IO0 at `bit` (or IO0,
    // IO2, IO3 released with `release`), then the high scan; its sample goes to `into`.
    void Clock(int bit, bool release, Ticket into) {
        SimSpiLines next = drive;
        next.sck = false;
        if (release) {
            next.driven = 0;
        } else {
            next.driven = 0x0D;
            next.io = static_cast<uint8_t>(0x0C | (bit & 1));
        }
        if (!(drive.sck == false && drive.io == next.io && drive.driven == next.driven)) {
            drive = next;
            Scan();
        }
        drive.sck = true;
        Scan();
        due = into;
    }
    // Capture (the pins' levels now), then update.
    void Scan() {
        if (due != kNone) {
            auto it = answers.find(due);
            if (it != answers.end()) Sample(it->second);
            due = kNone;
        }
        Apply();
        ++scans;
        nowUs += usPerScan;
    }
    uint8_t PinLevels() const {
        const SimSpiLines l = ChipLines();
        uint8_t levels = l.io;
        const uint8_t chipDriven = chip.DrivenLines();
        levels = static_cast<uint8_t>((levels & ~chipDriven) | (chip.OutputLevels() & chipDriven));
        if (wiring.openMiso) levels |= 0x02;
        if (wiring.misoStuck >= 0) levels = static_cast<uint8_t>((levels & ~0x02) | (wiring.misoStuck ? 0x02 : 0));
        return levels;
    }
    void Sample(Answer& answer) {
        const uint8_t levels = PinLevels();
        const size_t byte = answer.bits / 8;
        if (byte >= answer.bytes.size()) return;
        if (answer.quad) {
            answer.bytes[byte] = static_cast<uint8_t>((answer.bytes[byte] << 4) | (levels & 0x0F));
            answer.bits += 4;
        } else {
            answer.bytes[byte] = static_cast<uint8_t>((answer.bytes[byte] << 1) | ((levels >> 1) & 1));
            answer.bits += 1;
        }
    }
    void Apply() { chip.SetLines(nowUs, ChipLines(), faults); }

    SimSpiFlash& chip;
    ModelWiring wiring;
    int askAhead = 1;
    SimSpiLines drive{true, false, 0x0D, 0x0D};
    std::map<Ticket, Answer> answers;
    Ticket lastTicket = 0;
    Ticket due = kNone;
};
