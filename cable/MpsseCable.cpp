/*
 * Turns JTAG cable calls into command bytes for an FTDI MPSSE engine and puts the answer bytes
 * back into the callers' capture buffers. ClockTms, Shift and Idle only add to the encoder's
 * buffer; Send writes it out when it has grown large, when captures would exceed their limit, or
 * when a flush, pause or reset change asks for it. ReadAnswers then collects what is owed, counted
 * in `outstanding`, and Deliver matches it in order to the encoder's queue of placements. A
 * failure is sticky: Fail zeroes the waiting captures and drops what is queued. Open must succeed
 * before scans reach the chip.
 */
#include "cable/MpsseCable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Console.h"
#include "cable/FtdiPresets.h"
#include "cable/MpsseOpcode.h"
#include "platform/LibFtdiApi.h"

namespace {

std::string Hex4(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

std::string VidPid(uint16_t vid, uint16_t pid) { return Hex4(vid) + ":" + Hex4(pid); }

// Only `text` is lowered, so `word` has to be given in lower case to match.
bool Contains(const std::string& text, const char* word) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

FtdiApi::Interface InterfaceOf(char channel) {
    switch (channel) {
        case 'B': return FtdiApi::kInterfaceB;
        case 'C': return FtdiApi::kInterfaceC;
        case 'D': return FtdiApi::kInterfaceD;
        default: return FtdiApi::kInterfaceA;
    }
}

// The chip an adapter carries as far as its IDs tell: the preset's, else the one FTDI ships
// under the PID (0x6010 also stands for the FT2232C/D, which has as many channels). False for
// an unknown PID.
bool KnownChip(const FtdiSettings& settings, FtdiChip& chip) {
    // The preset's chip counts only while the configured IDs are still the preset's own; with an
    // overridden VID or PID the layout says nothing about the chip, and the PID table below
    // decides.
    const FtdiLayout& layout = settings.layout;
    if (!layout.name.empty() && layout.vid == settings.vid && layout.pid == settings.pid) {
        chip = layout.chip;
        return true;
    }
    if (settings.vid != 0x0403) return false;
    switch (settings.pid) {
        case 0x6010: chip = FtdiChip::Ft2232h; return true;
        case 0x6011: chip = FtdiChip::Ft4232h; return true;
        case 0x6014: chip = FtdiChip::Ft232h; return true;
        default: return false;
    }
}

// The high-speed chip an adapter carries; an unknown one is taken for the chip with the
// smallest answer FIFO.
FtdiChip HighSpeedChip(const FtdiSettings& settings) {
    // A chip known by its IDs but not high-speed is replaced too: Synchronise calls this only
    // after the engine has accepted a high-speed command, so such an ID cannot be right.
    FtdiChip chip = FtdiChip::Ft232h;
    return KnownChip(settings, chip) && IsHighSpeed(chip) ? chip : FtdiChip::Ft232h;
}

// "A", "A and B", "A to D": the interfaces of a chip with that many channels.
std::string ChannelNames(int channels) {
    if (channels <= 1) return "A";
    const std::string last(1, static_cast<char>('A' + channels - 1));
    return channels == 2 ? "A and " + last : "A to " + last;
}

}  // namespace

MpsseCable::MpsseCable(FtdiSettings cableSettings, std::unique_ptr<FtdiApi> ftdiApi)
    : settings(std::move(cableSettings)), api(std::move(ftdiApi)) {
    encoder.SetSampleFalling(settings.sampleFalling);
}

MpsseCable::~MpsseCable() { Close(); }

// The interface has to stay at the end of the name: OpenDevice and NoDeviceReason cut the text at
// " interface " when they mean the whole adapter.
std::string MpsseCable::DeviceName() const {
    std::string name = "FTDI device " + VidPid(settings.vid, settings.pid);
    if (!settings.serial.empty()) name += " serial " + settings.serial;
    if (!settings.description.empty()) name += " \"" + settings.description + "\"";
    if (settings.index != 0) name += " number " + std::to_string(settings.index);
    return name + " interface " + std::string(1, settings.channel);
}

// Takes the adapter from USB open to driven pins. Each failure once the device is touched goes
// through Close, which undoes just the steps that were reached, so a later Open starts afresh.
int MpsseCable::Open(std::string& reason) {
    if (opened) return 0;
    failed = false;
    failure.clear();
    if (api == nullptr) {
        reason = LibFtdiMissingReason();
        return 1;
    }
    // A clock no chip can make is refused before the USB side is touched.
    MpsseClock probe;
    if (ChooseMpsseClock(settings.frequencyHz, true, probe, reason) != 0) return 1;
    // The order matters: Synchronise finds out `chip`, and only then can the divisor be chosen for
    // the real engine instead of the high-speed one assumed by the probe.
    if (OpenDevice(reason) != 0 || Synchronise(reason) != 0 ||
        ChooseMpsseClock(settings.frequencyHz, IsHighSpeed(chip), clock, reason) != 0) {
        Close();
        return 1;
    }
    answerFifo = static_cast<uint32_t>(AnswerFifoBytes(chip));
    // One transfer may ask for at most half the FIFO, so a second one can be sent while the
    // answers of the first are still unread.
    transferAnswers = answerFifo / 2;
    // A new encoder drops commands and placements of an earlier session, so its options must be
    // set again. `answersAtSend` is a reading of the encoder's own counter and has to restart with
    // it.
    encoder = MpsseEncoder();
    encoder.SetSampleFalling(settings.sampleFalling);
    encoder.SetClocksWithoutData(IsHighSpeed(chip));
    outstanding = answersAtSend = 0;
    answerOffset = 0;

    encoder.Raw({mpsse::kLoopbackOff});
    // These commands are left out for the FT2232D, which would answer them as bad commands; those
    // extra bytes would put all later captures out of step.
    if (IsHighSpeed(chip)) encoder.Raw({mpsse::kDivBy5Off, mpsse::kAdaptiveOff, mpsse::kThreePhaseOff});
    // The divisor goes low byte first: 0x0102 is sent as 02, 01.
    encoder.Raw({mpsse::kDivisor, static_cast<uint8_t>(clock.divisor), static_cast<uint8_t>(clock.divisor >> 8)});
    gpioValue = settings.layout.initValue;
    // TCK, TDI and TMS become outputs and TDO an input here, whatever directions the layout gives
    // for them.
    gpioDirection = static_cast<uint16_t>(settings.layout.initDirection | mpsse::kPinTck | mpsse::kPinTdi |
                                          mpsse::kPinTms);
    gpioDirection = static_cast<uint16_t>(gpioDirection & ~mpsse::kPinTdo);
    SendGpio();
    // `opened` is set before the first Send because Send does nothing on a cable that is not
    // usable. `opening` keeps Fail from printing meanwhile, since the reason goes back to the
    // caller, who prints it.
    opened = true;
    opening = true;
    Send();
    opening = false;
    if (failed) {
        reason = failure;
        Close();
        return 1;
    }
    if (clock.hz != settings.frequencyHz)
        PrintMessage("FTDI cable: TCK " + std::to_string(clock.hz) + " Hz (Frequency " +
                         std::to_string(settings.frequencyHz) + " Hz is not a divisor step of the " +
                         FtdiChipName(chip) + ")\n",
                     0);
    // Applies the value ResetControl kept before the adapter was open. Setting it to -1 afterwards
    // means "none", so a later Open does not repeat it.
    if (openResetValue >= 0) ResetControl(openResetValue, true);
    openResetValue = -1;
    return 0;
}

// `contextMade` and `usbOpen` are set as soon as their step succeeds; Close relies on them to
// release exactly what was acquired, also after a return halfway.
int MpsseCable::OpenDevice(std::string& reason) {
    if (api->New() < 0) {
        reason = "cannot make a libftdi context";
        return 1;
    }
    contextMade = true;
    // libftdi takes the interface choice only before the device is opened.
    if (api->SetInterface(InterfaceOf(settings.channel)) < 0) {
        reason = "cannot select interface " + std::string(1, settings.channel) + " (libftdi: " +
                 api->ErrorString() + ")";
        return 1;
    }
    // A null description or serial tells libftdi not to filter on it, so an empty setting matches
    // any adapter with the right IDs.
    const char* description = settings.description.empty() ? nullptr : settings.description.c_str();
    const char* serial = settings.serial.empty() ? nullptr : settings.serial.c_str();
    const int result = api->OpenDescIndex(settings.vid, settings.pid, description, serial, settings.index);
    if (result < 0) {
        // libftdi found no device, or found one and could not open it: then its code and text
        // tell why, whatever the system's listing shows (it may be closed to this user).
        const std::string error = api->ErrorString();
        const std::string libftdi = "libftdi " + std::to_string(result) + ": " + error;
        std::vector<FtdiDeviceInfo> matching;
        for (const FtdiDeviceInfo& device : api->ListDevices())
            if (device.vid == settings.vid && device.pid == settings.pid &&
                (serial == nullptr || device.serial == settings.serial) &&
                (description == nullptr || device.description == settings.description))
                matching.push_back(device);
        // Either source is enough: libftdi's error text, or a matching device that the listing
        // marks as not accessible.
        const bool denied = Contains(error, "permission") || Contains(error, "access") ||
                            std::any_of(matching.begin(), matching.end(),
                                        [](const FtdiDeviceInfo& d) { return !d.accessible; });
        // Tested before the not-found code, so that an adapter which is listed but closed to this
        // user is reported as a permission problem and not as missing.
        if (denied && !matching.empty()) {
            // The index is held within the list: index 3 with two matching devices names the
            // second one. The list is not empty here, so size() - 1 cannot wrap.
            const FtdiDeviceInfo& device =
                matching[std::min<size_t>(settings.index, matching.size() - 1)];
            reason = "no permission to open the " + DeviceName() +
                     (device.node.empty() ? std::string() : " at " + device.node) + " (" + libftdi + "); install " +
                     kUdevRule + " from the bsrflash sources into /etc/udev/rules.d and plug it in again, or run as root";
        } else if (result == FtdiApi::kOpenNotFound) {
            reason = NoDeviceReason();
        } else if (denied) {
            reason = "no permission to open the " + DeviceName() + " (" + libftdi + "); install " + kUdevRule +
                     " from the bsrflash sources into /etc/udev/rules.d and plug it in again, or run as root";
        } else if (result == FtdiApi::kOpenClaimFailed || Contains(error, "claim") || Contains(error, "busy")) {
            // libftdi cannot claim an interface the chip lacks either: name that cause where the
            // IDs tell the chip.
            FtdiChip known = FtdiChip::Ft2232h;
            const std::string name = DeviceName();
            const std::string device = name.substr(0, name.find(" interface "));
            const std::string letter(1, settings.channel);
            // Channel letters count from 'A': interface B gives 1, which is not below the single
            // channel of an FT232H, so the message names the missing interface instead of a busy
            // one.
            if (KnownChip(settings, known) && settings.channel - 'A' >= ChannelCount(known))
                reason = "the " + device + " has no interface " + letter + " (an " + FtdiChipName(known) +
                         " has " + (ChannelCount(known) == 1 ? "only A" : ChannelNames(ChannelCount(known))) +
                         "; see Cable Interface)";
            else if (settings.channel != 'A' && !KnownChip(settings, known))
                reason = "cannot claim interface " + letter + " of the " + device +
                         ": another program holds it, or the chip has no interface " + letter + " (" + libftdi +
                         ")";
            else
                reason = "the " + name + " is busy: another program holds it (" + libftdi + ")";
        } else {
            reason = "cannot open the " + DeviceName() + " (" + libftdi + ")";
        }
        return 1;
    }
    usbOpen = true;
    // Bring-up as the chip expects it: reset, latency, bit mode reset then MPSSE, purge.
    if (api->UsbReset() < 0) {
        reason = "cannot reset the " + DeviceName() + " (libftdi: " + api->ErrorString() + ")";
        return 1;
    }
    if (api->SetLatencyTimer(kLatencyMs) < 0 || api->SetBitmode(0, FtdiApi::kBitmodeReset) < 0 ||
        api->SetBitmode(0, FtdiApi::kBitmodeMpsse) < 0 || api->TcioFlush() < 0) {
        reason = "cannot set up the " + DeviceName() + " (libftdi: " + api->ErrorString() + ")";
        return 1;
    }
    return 0;
}

// Builds the message from the adapters that are connected, to let the user spot a wrong ID or
// serial. Devices of other vendors are left out; FTDI's ID, the configured one and those of the
// presets pass.
std::string MpsseCable::NoDeviceReason() {
    std::string found;
    int count = 0;
    for (const FtdiDeviceInfo& device : api->ListDevices()) {
        bool ftdi = device.vid == 0x0403 || device.vid == settings.vid;
        for (const FtdiLayout& preset : FtdiPresets()) ftdi = ftdi || device.vid == preset.vid;
        if (!ftdi) continue;
        found += count++ == 0 ? "" : ", ";
        found += VidPid(device.vid, device.pid);
        found += device.serial.empty() ? " (no serial)" : " serial " + device.serial;
        if (!device.description.empty()) found += " \"" + device.description + "\"";
    }
    std::string name = DeviceName();
    return "no " + name.substr(0, name.find(" interface ")) + " found (" +
           (count == 0 ? std::string("no FTDI device is connected") : "connected: " + found) +
           "); a user who is not root needs " + kUdevRule + " installed to see the adapter";
}

// Reads up to `size` bytes and returns how many came, fewer when time ran out, or -1 on a USB
// error. The time runs from the call, not from the last byte, and is looked at only when a read
// comes back empty.
int MpsseCable::ReadExactly(uint8_t* data, size_t size, uint64_t timeoutUs) {
    size_t got = 0;
    const uint64_t start = api->NowUs();
    while (got < size) {
        const int n = api->ReadData(data + got, static_cast<int>(size - got));
        ++stats.reads;
        if (n < 0) return -1;
        if (n == 0) {
            if (api->NowUs() - start > timeoutUs) break;
            api->SleepUs(100);
            continue;
        }
        // Clamped so that a back end reporting more than was asked cannot push `got` past `size`.
        got += static_cast<size_t>(std::min<int>(n, static_cast<int>(size - got)));
    }
    return static_cast<int>(got);
}

// Relies on the engine answering an unknown command with kBadCommand and the byte itself. The
// first marker, 0xAA, proves an engine is there. The second write tells the generations apart: a
// high-speed chip accepts the divide-by-5 command silently and rejects only 0xAB, giving one pair,
// while an FT2232D rejects both, giving two.
int MpsseCable::Synchronise(std::string& reason) {
    // The drain stops after 16 reads, 8192 bytes at most, so a chip that keeps sending cannot hold
    // up Open.
    uint8_t scratch[512];
    // Whatever an earlier user left in the chip goes first.
    for (int i = 0; i < 16 && api->ReadData(scratch, sizeof scratch) > 0; ++i) {}
    const std::string notMpsse = "the " + DeviceName() +
                                 " does not answer as an MPSSE engine (a chip without one, such as the FT232R, "
                                 "cannot drive JTAG)";
    // A USB error (negative) means the adapter went away after it was opened, not that it
    // lacks the engine.
    const auto gone = [this, &reason](int result) {
        if (result >= 0) return false;
        reason = "the " + DeviceName() + " is gone (libftdi: " + api->ErrorString() + ")";
        return true;
    };
    const uint8_t sync[] = {0xAA};
    uint8_t echo[4] = {};
    int result = api->WriteData(sync, 1);
    if (gone(result)) return 1;
    if (result != 1) {
        reason = "the " + DeviceName() + " took no command (libftdi: " + api->ErrorString() + ")";
        return 1;
    }
    result = ReadExactly(echo, 2, kSyncTimeoutUs);
    if (gone(result)) return 1;
    if (result != 2 || echo[0] != mpsse::kBadCommand || echo[1] != 0xAA) {
        reason = notMpsse;
        return 1;
    }
    // Divide-by-5 is unknown to the FT2232D: it echoes it as a bad command before the marker.
    const uint8_t probe[] = {mpsse::kDivBy5Off, 0xAB};
    result = api->WriteData(probe, 2);
    if (gone(result)) return 1;
    // After a short write nothing is read; `result` then stays below 2 and the test further down
    // refuses the device.
    if (result == 2) result = ReadExactly(echo, 2, kSyncTimeoutUs);
    if (gone(result)) return 1;
    if (result != 2 || echo[0] != mpsse::kBadCommand) {
        reason = notMpsse;
        return 1;
    }
    if (echo[1] == mpsse::kDivBy5Off) {
        // The second pair must be read here, or it would be left in the queue and taken for the
        // first captures.
        result = ReadExactly(echo, 2, kSyncTimeoutUs);
        if (gone(result)) return 1;
        if (result != 2 || echo[0] != mpsse::kBadCommand || echo[1] != 0xAB) {
            reason = notMpsse;
            return 1;
        }
        chip = FtdiChip::Ft2232d;
    } else if (echo[1] == 0xAB) {
        // The echo proves only that the chip is high-speed; which one it is, and with it the FIFO
        // size, comes from the IDs.
        chip = HighSpeedChip(settings);
    } else {
        reason = notMpsse;
        return 1;
    }
    return 0;
}

// Works from any stage of Open and does nothing harmful when repeated, as each part is guarded by
// its own flag.
void MpsseCable::Close() {
    // Queued captures are still delivered here, while `opened` is set. Buffers given to Shift must
    // therefore live until a Flush or Close, and the destructor counts as a Close.
    if (opened && !failed) {
        Send();
        ReadAnswers(0);
    }
    opened = false;
    if (usbOpen) {
        api->SetBitmode(0, FtdiApi::kBitmodeReset);  // every pin back to an input
        api->UsbClose();
        usbOpen = false;
    }
    if (contextMade) {
        api->Free();
        contextMade = false;
    }
    encoder.Answers().clear();
    encoder.Bytes().clear();
    outstanding = 0;
}

int64_t MpsseCable::ClocksForUs(int64_t us) const {
    if (us <= 0 || clock.hz == 0) return 0;
    // Rounds up so the clocks last at least `us`: 3 us at 1.5 MHz is 4.5 clocks, and (4500000 +
    // 999999) / 1000000 gives 5.
    return (us * static_cast<int64_t>(clock.hz) + 999999) / 1000000;
}

void MpsseCable::ClockTms(uint32_t tmsBits, int count, bool tdi) {
    if (!Usable() || count <= 0) return;
    // `tmsBits` holds 32 steps, so a larger count is cut to that.
    encoder.ClockTms(tmsBits, std::min(count, 32), tdi);
    AfterCommand();
}

// Splits the scan into whole bytes, up to seven left-over bits, and the last bit when it must go
// out with TMS high. 20 bits with `exitOnLast` make a body of 19: two bytes (bits 0 to 15), three
// bits (16 to 18) and the exit bit 19. A single bit with `exitOnLast` is the exit bit alone.
void MpsseCable::Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast) {
    if (count <= 0) return;
    if (!Usable()) {
        // A capture that will never come reads as zeros, never as stale data.
        if (tdo != nullptr) {
            std::memset(tdo, 0, static_cast<size_t>(count / 8));
            // Clears only the bits that belong to the scan: for a count of 11, byte 0 is zeroed
            // and byte 1 is masked with 0xF8, which keeps its bits 3 to 7.
            if (count % 8 != 0) tdo[count / 8] &= static_cast<uint8_t>(0xFF << (count % 8));
        }
        return;
    }
    ++stats.scans;
    const int body = exitOnLast ? count - 1 : count;
    int bytes = body / 8;
    const int rest = body % 8;
    int offset = 0;
    while (bytes > 0) {
        // A captured run never brings more answers than one transfer may.
        const int run = std::min(bytes, tdo != nullptr ? static_cast<int>(transferAnswers) : 65536);
        // Room is reserved before the command is encoded; afterwards its answers would already
        // count towards the current transfer.
        if (tdo != nullptr) Reserve(static_cast<uint32_t>(run));
        encoder.ShiftBytes(tdi != nullptr ? tdi + offset : nullptr, tdo != nullptr ? tdo + offset : nullptr, run);
        offset += run;
        bytes -= run;
        AfterCommand();
    }
    if (rest > 0) {
        // `offset` now points at the byte after the whole ones. The mask drops bits not in this
        // step: three left-over bits keep only 0x07.
        const uint8_t bits = tdi != nullptr ? static_cast<uint8_t>(tdi[offset] & ((1u << rest) - 1)) : 0;
        if (tdo != nullptr) Reserve(1);
        // The bit forms take the start of the capture buffer and a bit position, unlike
        // ShiftBytes, which gets an advanced pointer.
        encoder.ShiftBits(bits, rest, tdo, static_cast<uint32_t>(offset) * 8);
    }
    if (exitOnLast) {
        const int last = count - 1;
        const bool level = tdi != nullptr && ((tdi[last / 8] >> (last % 8)) & 1u) != 0;
        if (tdo != nullptr) Reserve(1);
        encoder.ExitBit(level, tdo, static_cast<uint32_t>(last));
    }
    AfterCommand();
}

void MpsseCable::Idle(int count) {
    if (!Usable() || count <= 0) return;
    encoder.Idle(count);
    AfterCommand();
}

// Works out the new pin levels and directions in gpioValue and gpioDirection only; the caller has
// to follow with SendGpio to queue them for the chip.
void MpsseCable::ApplySignal(const FtdiSignal& signal, bool asserted) {
    uint16_t value = gpioValue;
    uint16_t direction = gpioDirection;
    auto set = [](uint16_t& word, uint16_t mask, bool high) {
        word = high ? static_cast<uint16_t>(word | mask) : static_cast<uint16_t>(word & ~mask);
    };
    // Released: tri-stated where the layout can, else driven to the inactive level.
    if (signal.data != 0) {
        set(value, signal.data, asserted == signal.activeHigh);
        if (signal.oe != signal.data) set(direction, signal.data, true);
    }
    if (signal.oe != 0) {
        // With one mask for both roles the pin drives only while asserted and otherwise turns into
        // an input: an active-low reset is pulled low, then left floating. With a separate enable
        // pin, that pin is an output in both states and goes high to assert.
        if (signal.oe == signal.data)
            set(direction, signal.oe, asserted);
        else {
            set(value, signal.oe, asserted);
            set(direction, signal.oe, true);
        }
    }
    // The inverted enable works the other way round: low while asserted, high when released.
    if (signal.noe != 0) {
        set(value, signal.noe, !asserted);
        set(direction, signal.noe, true);
    }
    // The JTAG pins keep their roles whatever a layout says.
    const uint16_t jtag = mpsse::kPinTck | mpsse::kPinTdi | mpsse::kPinTdo | mpsse::kPinTms;
    // JTAG bits are taken from the old words and the rest from the new ones, so a layout mask that
    // overlaps them cannot turn TCK or TDO around.
    gpioValue = static_cast<uint16_t>((value & ~jtag) | (gpioValue & jtag));
    gpioDirection = static_cast<uint16_t>((direction & ~jtag) | (gpioDirection & jtag));
}

// Bits 0 to 7 go out with the low-port command and bits 8 to 15 with the high-port one. Both are
// queued whichever half changed.
void MpsseCable::SendGpio() {
    encoder.SetLow(static_cast<uint8_t>(gpioValue), static_cast<uint8_t>(gpioDirection));
    encoder.SetHigh(static_cast<uint8_t>(gpioValue >> 8), static_cast<uint8_t>(gpioDirection >> 8));
}

// Each Pause flushes before it sleeps, so the line has been sent to the chip before its
// millisecond starts. The encoder is told of the reset separately, because the TAP got there
// without TMS steps.
void MpsseCable::PulseTrst() {
    if (!Usable() || !settings.layout.trst.Present()) return;
    ApplySignal(settings.layout.trst, true);
    SendGpio();
    Pause(1);
    ApplySignal(settings.layout.trst, false);
    SendGpio();
    encoder.TapReset();
    Pause(1);
}

void MpsseCable::Release() {
    if (!Usable()) return;
    // Five clocks with TMS high reach Test-Logic-Reset from any TAP state; eight cover that. The
    // pins themselves are let go only in Close.
    encoder.ClockTms(0xFF, 8, true);  // Test-Logic-Reset
    Flush();
}

void MpsseCable::ResetControl(int value, bool atOpen) {
    if (atOpen && !opened) {
        // The set-up value comes before Open: it is driven once the adapter is open.
        openResetValue = value;
        return;
    }
    if (!Usable() || !settings.layout.srst.Present()) return;
    ApplySignal(settings.layout.srst, value != 0);
    SendGpio();
    // Sent at once so the line changes now, but without waiting for answers: captures queued
    // before stay queued until the next flush.
    Send();
}

void MpsseCable::Pause(int ms) {
    // Flushing first makes the sleep start after the queued commands were written and the captures
    // they owe have arrived.
    Flush();
    if (api != nullptr && ms > 0) api->SleepUs(static_cast<uint64_t>(ms) * 1000);
}

// The result reports failure only: a cable that was not opened does nothing here and returns 0.
int MpsseCable::Flush() {
    if (Usable()) {
        Send();
        ReadAnswers(0);
    }
    return failed ? 1 : 0;
}

// Sends what is gathered if `answerBytes` more would exceed the limit for one transfer. Captured
// bits not yet emitted count as one byte. With a limit of 512, 511 emitted, one pending and one
// wanted make 513, so the transfer goes out first.
void MpsseCable::Reserve(uint32_t answerBytes) {
    const uint64_t gathered = encoder.AnswersEmitted() - answersAtSend + (encoder.PendingCaptures() ? 1 : 0);
    if (gathered + answerBytes > transferAnswers) Send();
}

void MpsseCable::AfterCommand() {
    if (encoder.Bytes().size() >= kTransferBytes) Send();
}

void MpsseCable::Send() {
    if (!Usable()) return;
    // Pending steps must be emitted before the answers are counted, as they can add an answer byte
    // of their own.
    encoder.EmitPending();
    std::vector<uint8_t>& bytes = encoder.Bytes();
    if (bytes.empty()) return;
    const uint64_t answers = encoder.AnswersEmitted() - answersAtSend;
    if (answers > 0) {
        // Makes the chip return a partly filled packet at once instead of holding it until the
        // latency timer runs out.
        bytes.push_back(mpsse::kSendImmediate);
        ++stats.sendImmediates;
    }
    // The engine stops when its answer FIFO is full and nobody reads: room first.
    if (outstanding + answers > answerFifo) ReadAnswers(answers >= answerFifo ? 0 : answerFifo - answers);
    if (failed) return;
    for (size_t done = 0; done < bytes.size();) {
        const int size = static_cast<int>(std::min(bytes.size() - done, kMaxWriteBytes));
        const int written = api->WriteData(bytes.data() + done, size);
        ++stats.writes;
        // Writing nothing counts as a lost device too; otherwise the loop would go round without
        // progress.
        if (written <= 0) {
            Fail("the " + DeviceName() + " is gone (libftdi: " + api->ErrorString() + ")");
            return;
        }
        done += static_cast<size_t>(std::min(written, size));
        stats.bytesWritten += static_cast<uint64_t>(std::min(written, size));
    }
    // Counted only once the whole transfer is written. The new reading of the encoder's counter is
    // the base from which the next transfer's answers are measured.
    outstanding += answers;
    answersAtSend = encoder.AnswersEmitted();
    bytes.clear();
}

// Reads until no more than `target` answer bytes are owed: 0 for a flush, more when Send only
// needs room.
void MpsseCable::ReadAnswers(uint64_t target) {
    if (!Usable() || outstanding <= target) return;
    ++stats.roundTrips;
    if (readBuffer.size() < answerFifo) readBuffer.resize(answerFifo);
    uint64_t lastProgress = api->NowUs();
    int emptyReads = 0;
    while (outstanding > target && !failed) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(outstanding, readBuffer.size()));
        const int n = api->ReadData(readBuffer.data(), static_cast<int>(want));
        ++stats.reads;
        if (n < 0) {
            Fail("the " + DeviceName() + " is gone (libftdi: " + api->ErrorString() + ")");
            return;
        }
        if (n == 0) {
            // The timeout runs from the last bytes received, so a long transfer may take any time
            // as long as data keeps coming.
            if (api->NowUs() - lastProgress > kAnswerTimeoutUs) {
                Fail("the " + DeviceName() + " stopped answering (" + std::to_string(outstanding) +
                     " answer bytes missing)");
                return;
            }
            // The first four empty reads are retried at once to keep short round trips fast; after
            // that each one sleeps 100 us.
            if (++emptyReads > 4) api->SleepUs(100);
            continue;
        }
        const size_t got = std::min(static_cast<size_t>(n), want);
        emptyReads = 0;
        lastProgress = api->NowUs();
        Deliver(readBuffer.data(), got);
        // Fail has already set `outstanding` to 0, so subtracting `got` after it would wrap the
        // count.
        if (failed) return;
        outstanding -= got;
        stats.answerBytes += got;
    }
}

// Hands answer bytes to the placements in the order they were queued. A byte run can be spread
// over several reads, with `answerOffset` remembering how much of the front run is filled.
void MpsseCable::Deliver(const uint8_t* data, size_t size) {
    std::deque<MpsseAnswer>& answers = encoder.Answers();
    auto place = [](const MpsseAnswer& answer, uint8_t byte) {
        // The engine shifts bits in from the top, so three bits sit in bits 5 to 7: with a shift
        // of 5, 0xA0 becomes 101 in binary. Only the placement's own bits are written, which
        // leaves neighbours from other steps intact.
        const unsigned value = static_cast<unsigned>(byte) >> answer.shift;
        for (unsigned j = 0; j < answer.bits; ++j) {
            const uint32_t bit = answer.bit + j;
            const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
            if ((value >> j) & 1u)
                answer.dest[bit / 8] |= mask;
            else
                answer.dest[bit / 8] &= static_cast<uint8_t>(~mask);
        }
    };
    size_t i = 0;
    while (i < size) {
        if (answers.empty()) {
            Fail("the " + DeviceName() + " sent answers nobody asked for");
            return;
        }
        const MpsseAnswer front = answers.front();
        if (front.bytes != 0) {
            const size_t take = std::min<size_t>(front.bytes - answerOffset, size - i);
            std::memcpy(front.dest + front.bit / 8 + answerOffset, data + i, take);
            answerOffset += take;
            i += take;
            if (answerOffset == front.bytes) {
                answers.pop_front();
                answerOffset = 0;
            }
            continue;
        }
        const uint8_t byte = data[i++];
        place(front, byte);
        answers.pop_front();
        // Placements marked `again` share the byte just used and must be served now, since that
        // byte is not kept for a later call.
        while (!answers.empty() && answers.front().again) {
            place(answers.front(), byte);
            answers.pop_front();
        }
    }
}

// Only the first reason is kept. Everything queued is dropped here, so callers must test `failed`
// before they touch the counters again.
void MpsseCable::Fail(const std::string& reason) {
    if (failed) return;
    failed = true;
    failure = reason;
    // Captures that will never come read as zeros, never as stale data.
    for (const MpsseAnswer& answer : encoder.Answers()) {
        // A byte run is zeroed from its start, including any part that had already arrived.
        if (answer.bytes != 0)
            std::memset(answer.dest + answer.bit / 8, 0, answer.bytes);
        else
            for (unsigned j = 0; j < answer.bits; ++j)
                answer.dest[(answer.bit + j) / 8] &= static_cast<uint8_t>(~(1u << ((answer.bit + j) % 8)));
    }
    encoder.Answers().clear();
    encoder.Bytes().clear();
    outstanding = 0;
    if (opened && !opening) PrintMessage("\nFTDI JTAG cable failure: " + reason + " !\n", 0);
}

// Without an open device there is nothing to save and `api` may be null, so this has to be called
// before Close to have an effect.
int MpsseCable::Persist(std::string& reason) { return usbOpen ? api->Persist(reason) : 0; }
