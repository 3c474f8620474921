#pragma once
// The lines of a serial NOR flash as its protocol drives them: CS#, SCK, IO0 (MOSI), IO1
// (MISO) and, for quad transfers, IO2 (WP#) and IO3 (HOLD#). Every clock is SPI mode 0: SCK
// idles low, the chip samples IO0 on the rising edge and changes its outputs after the falling
// edge. Bits go most significant first.
//
// A master over the boundary-scan register makes each clock of two scans: SCK low with the next
// IO0 bit, then SCK high. The bit the chip shows for a clock is captured by the scan after its
// high one (the next clock's low scan, or the one that ends the transaction), so sampling MISO
// costs no scan of its own. Answers are asked for with a ticket and taken later, in order: a
// master on a cable that queues captures lets several be in flight (AskAhead).
#include <cstddef>
#include <cstdint>
#include <span>

// A line whose wiring a master can test by driving it and reading its pin back.
enum class SpiLine : uint8_t { Sck, Mosi, Cs, Wp, Hold };

enum class SpiLineCheck : uint8_t {
    Follows,     // the pin reads back each level it is driven to
    StuckLow,    // reads 0 while driven high
    StuckHigh,   // reads 1 while driven low
    NotReadable, // the pin cannot be read back (or the line is not wired)
};

class SpiMaster {
public:
    using Ticket = uint64_t;

    virtual ~SpiMaster() = default;

    // CS# low (SCK low): a transaction begins.
    virtual void Select() = 0;
    // SCK low, then CS# high: the transaction ends.
    virtual void Deselect() = 0;
    // Clocks `bytes` out on IO0; what MISO shows is not kept.
    virtual void Send(std::span<const uint8_t> bytes) = 0;
    // Clocks `count` bytes with IO0 low, keeping what MISO shows at each rising edge.
    virtual Ticket Receive(size_t count) = 0;
    // `clocks` clocks, nothing kept: the dummy clocks of a fast read (IO0 low) or of a quad read
    // (`quad`: IO0, IO2 and IO3 released, ready for the chip's output).
    virtual void Dummy(int clocks, bool quad) = 0;
    // Quad output: IO0..IO3 released, two clocks per byte, IO3..IO0 bits 7..4 then 3..0.
    virtual Ticket ReceiveQuad(size_t count) = 0;
    // The bytes of `ticket` (count as asked). Taking a ticket delivers every one before it; one
    // not taken by then is dropped. False when the cable is lost (`out` is then all ones).
    virtual bool Take(Ticket ticket, std::span<uint8_t> out) = 0;

    // Time passes with the lines as they are.
    virtual void Pause(int ms) = 0;
    // At least `microseconds` pass before the next change of the lines (a scan master may let
    // the TAP idle, the scans it makes meanwhile count towards it). By default a pause of whole
    // milliseconds.
    virtual void Idle(int microseconds) {
        if (microseconds > 0) Pause((microseconds + 999) / 1000);
    }
    // The cable is gone or the run was interrupted: no answer can come any more.
    virtual bool Lost() const = 0;
    // How many answers a wait keeps asked ahead of the one it looks at (1: each answer is there
    // at once, asking ahead saves nothing).
    virtual int AskAhead() const { return 1; }
    // Whether IO2 and IO3 are wired: quad transfers need both.
    virtual bool QuadWired() const = 0;
    // Drives `line` to each level and reads its pin back (outside a transaction; CS# is left high).
    virtual SpiLineCheck CheckLine(SpiLine line) = 0;
};
