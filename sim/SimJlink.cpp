/*
 * Plays the probe's side of each transfer: it checks the request, clocks the bits through the
 * board and adds up the projected time in picoseconds. SelectInterface and SetSpeed must have
 * succeeded before JtagIo, which otherwise logs a fault and refuses. The current time, nowPs, is
 * shared by all calls and stamps both faults and board edges.
 */
#include "sim/SimJlink.h"

#include <cstdio>

#include "platform/JaylinkApi.h"

namespace {
constexpr uint64_t kPsPerUs = 1'000'000;
constexpr size_t kMaxFaults = 100;
}  // namespace

SimJlink::SimJlink(SimBoard* simBoard, const SimJlinkOptions& jlinkOptions)
    : board(simBoard), options(jlinkOptions) {
    // Probes without interface selection speak JTAG only.
    jtagSelected = false;
}

// Faults past kMaxFaults are dropped, so a repeated mistake cannot grow the log without end.
void SimJlink::Fault(const std::string& text) {
    if (faults.size() >= kMaxFaults) return;
    char head[48];
    std::snprintf(head, sizeof head, "fault at %llu us: jlink ", static_cast<unsigned long long>(nowPs / kPsPerUs));
    faults.push_back(head + text);
}

int SimJlink::SelectInterface(int interface) {
    if (interface != JaylinkApi::kTifJtag && interface != JaylinkApi::kTifSwd) return JaylinkApi::kErrArg;
    if (interface == JaylinkApi::kTifJtag && options.noJtag) return JaylinkApi::kErrDev;
    jtagSelected = interface == JaylinkApi::kTifJtag;
    return 0;
}

void SimJlink::SetSpeed(uint16_t khz) {
    const uint64_t wanted = uint64_t{khz} * 1000;
    // Rounds the divider up so the clock never exceeds the wanted speed: 16 MHz base and 3000 kHz
    // give 6, hence 2666666 Hz. khz must not be zero.
    uint64_t divider = (options.baseHz + wanted - 1) / wanted;
    if (divider < options.minDivider) divider = options.minDivider;
    clockHz = static_cast<uint32_t>(options.baseHz / divider);
}

void SimJlink::Sleep(uint64_t us) {
    nowPs += us * kPsPerUs;
    // Shorter waits advance the clock but are left out of the pause figure.
    if (us >= 1000) stats.pausePs += us * kPsPerUs;
}

bool SimJlink::JtagIo(const uint8_t* tms, const uint8_t* tdi, uint8_t* tdo, uint32_t bits, int version) {
    const uint32_t bytes = (bits + 7) / 8;
    // Every check runs, so one bad call can log several faults; a refused call changes neither the
    // clock, the figures nor tdo.
    bool good = true;
    if (!jtagSelected) good = (Fault("jtag_io without JTAG selected"), false);
    if (clockHz == 0) good = (Fault("jtag_io before a speed was set"), false);
    const int expected = options.hardwareMajor >= 5 ? JaylinkApi::kJtagVersion3 : JaylinkApi::kJtagVersion2;
    if (version != expected) good = (Fault("jtag_io with command version " + std::to_string(version) +
                                           " on hardware version " + std::to_string(options.hardwareMajor)),
                                     false);
    // The probe has to hold TMS, TDI and TDO together: 2048 bits are 256 bytes each, 768 in all.
    if (bits == 0 || 3ull * bytes > options.freeMemory)
        good = (Fault("jtag_io of " + std::to_string(bits) + " bits beyond the probe's memory"), false);
    if (!good) return false;
    ++stats.calls;
    stats.bytesOut += 2ull * bytes;
    stats.bytesIn += bytes;
    // Out: one microframe at least, then the probe clocks, then the answer comes back.
    const uint64_t usbOut = std::max<uint64_t>(kMicroframePs, 2ull * bytes * kPsPerByte);
    nowPs += usbOut;
    const uint64_t period = PeriodPs();
    for (uint32_t i = 0; i < bits; ++i) {
        // Bits go lowest first: bit 10 is mask 0x04 of byte 1.
        const uint8_t mask = static_cast<uint8_t>(1u << (i % 8));
        const int tmsLevel = (tms[i / 8] & mask) != 0 ? 1 : 0;
        const int tdiLevel = (tdi[i / 8] & mask) != 0 ? 1 : 0;
        // TDO is taken before the rising edge, since that edge may change what the board drives.
        const uint8_t sampled = board->TdoLevel();
        // While TRST is low the board sees no edges, yet time passes and TDO is still stored.
        if (!trstLow) {
            board->TckRising(nowPs / kPsPerUs, tmsLevel, tdiLevel);
            board->TckFalling((nowPs + period / 2) / kPsPerUs);
        }
        if (sampled)
            tdo[i / 8] |= mask;
        else
            tdo[i / 8] &= static_cast<uint8_t>(~mask);
        nowPs += period;
    }
    stats.clocks += bits;
    stats.tckPs += uint64_t{bits} * period;
    const uint64_t usbIn = std::max<uint64_t>(kMicroframePs, uint64_t{bytes} * kPsPerByte);
    nowPs += usbIn;
    stats.usbPs += usbOut + usbIn;
    return true;
}

void SimJlink::SetTrst(bool high) {
    nowPs += kMicroframePs;
    // Only the change from high to low counts as a pulse and reaches the board; repeating the
    // level just costs time.
    if (!high && !trstLow) {
        ++stats.trstPulses;
        board->TrstLow(nowPs / kPsPerUs);
    }
    trstLow = !high;
}

void SimJlink::SetReset(bool high) {
    nowPs += kMicroframePs;
    if (!high && !resetLow) ++stats.resets;
    resetLow = !high;
}
