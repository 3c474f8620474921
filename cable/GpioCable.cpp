/*
 * Clocks JTAG in software, with library calls for each change of level. Open checks the settings,
 * opens the chip, makes sure the lines exist and are free, and requests them. After that the
 * methods that move a line edit `levels` and let Set send the whole vector, so its order must stay
 * that of the request. ClockTms and Shift both run through Cycle, which leaves TCK high. Once Fail
 * has set `failed`, clocking stops until Close and a new Open.
 */
#include "cable/GpioCable.h"

#include <cstring>

#include "base/Console.h"
#include "platform/LibGpiodApi.h"

namespace {
constexpr size_t kTck = 0, kTms = 1, kTdi = 2;
}

GpioCable::GpioCable(GpioSettings cableSettings, std::unique_ptr<GpioApi> gpioApi)
    : settings(std::move(cableSettings)), api(std::move(gpioApi)) {}

GpioCable::~GpioCable() { Close(); }

std::string GpioCable::LineName(int offset) const {
    const struct {
        const char* name;
        int offset;
    } lines[] = {{"Tck", settings.tck},   {"Tms", settings.tms},   {"Tdi", settings.tdi},
                 {"Tdo", settings.tdo},   {"Trst", settings.trst}, {"Srst", settings.srst}};
    for (const auto& line : lines)
        if (line.offset == offset) return "line " + std::to_string(offset) + " (Cable " + line.name + ")";
    return "line " + std::to_string(offset);
}

int GpioCable::Open(std::string& reason) {
    if (opened) return 0;
    failed = false;
    lineCalls = 0;
    if (api == nullptr) {
        reason = LibGpiodMissingReason();
        return 1;
    }
    if (settings.tck < 0 || settings.tms < 0 || settings.tdi < 0 || settings.tdo < 0) {
        reason = "driver gpio needs the line offsets Tck, Tms, Tdi and Tdo";
        return 1;
    }
    if (api->OpenChip(settings.chip) != 0) {
        reason = "cannot open GPIO chip " + settings.chip + " (" + api->ErrorString() +
                 "); the chips are the /dev/gpiochip* devices, `gpiodetect` lists them, and a user who is not root "
                 "needs to be in their group (usually gpio)";
        return 1;
    }
    chipOpen = true;
    std::vector<unsigned> outputs = {static_cast<unsigned>(settings.tck), static_cast<unsigned>(settings.tms),
                                     static_cast<unsigned>(settings.tdi)};
    levels = {0, 1, 0};
    trstIndex = srstIndex = -1;
    if (settings.trst >= 0) {
        // Taken before the push, so the index is the line's place in both `outputs` and `levels`;
        // -1 keeps meaning that the line is absent.
        trstIndex = static_cast<int>(outputs.size());
        outputs.push_back(static_cast<unsigned>(settings.trst));
        levels.push_back(1);
    }
    if (settings.srst >= 0) {
        srstIndex = static_cast<int>(outputs.size());
        outputs.push_back(static_cast<unsigned>(settings.srst));
        levels.push_back(1);
    }
    const unsigned count = api->NumLines();
    std::vector<unsigned> all = outputs;
    all.push_back(static_cast<unsigned>(settings.tdo));
    for (const unsigned offset : all) {
        if (offset >= count) {
            reason = "GPIO chip " + settings.chip + " has no " + LineName(static_cast<int>(offset)) + " (it has " +
                     std::to_string(count) + " lines, 0 to " + std::to_string(count == 0 ? 0 : count - 1) + ")";
            Close();
            return 1;
        }
    }
    const auto heldReason = [this](unsigned offset, const std::string& consumer) {
        return LineName(static_cast<int>(offset)) + " of GPIO chip " + settings.chip + " is held by " +
               (consumer.empty() ? std::string("another program") : "\"" + consumer + "\"") +
               " (gpioinfo " + settings.chip + " shows who holds which line)";
    };
    // The first of the lines another program holds, named with its holder in `reason`.
    const auto held = [&] {
        for (const unsigned offset : all) {
            std::string consumer;
            if (api->LineIsUsed(offset, consumer)) {
                reason = heldReason(offset, consumer);
                Close();
                return true;
            }
        }
        return false;
    };
    if (held()) return 1;
    if (api->RequestLines(outputs, levels, static_cast<unsigned>(settings.tdo), kConsumer) != 0) {
        const std::string error = api->ErrorString();
        // Taken in between: name the holder where the chip tells it.
        if (held()) return 1;
        reason = "cannot request the lines of GPIO chip " + settings.chip + " (" + error + ")";
        Close();
        return 1;
    }
    opened = true;
    // `opened` has to be true by now, otherwise ResetControl would only store the value again
    // instead of driving SRST.
    if (openResetValue >= 0) ResetControl(openResetValue, true);
    openResetValue = -1;
    return failed ? 1 : 0;
}

// `chipOpen` decides, not `opened`, so this also cleans up after an Open that stopped once the
// chip was open; a second call does nothing.
void GpioCable::Close() {
    opened = false;
    if (chipOpen) {
        api->ReleaseLines();
        api->CloseChip();
        chipOpen = false;
    }
}

void GpioCable::Set() {
    ++lineCalls;
    if (api->SetOutputs(levels) != 0) Fail("setting the lines of GPIO chip " + settings.chip + " failed (" +
                                           api->ErrorString() + ")");
}

// A JTAG target samples TMS and TDI on the rising edge of TCK and changes TDO on the falling one,
// so both are set with TCK low and TDO is read before TCK rises. The first Set makes the falling
// edge, as the previous cycle left TCK high. A failed read returns 0 and skips the rising edge.
int GpioCable::Cycle(bool tms, bool tdi, bool sample) {
    levels[kTck] = 0;
    levels[kTms] = tms ? 1 : 0;
    levels[kTdi] = tdi ? 1 : 0;
    Set();
    if (settings.delayUs > 0) api->SleepUs(settings.delayUs);
    int tdo = 0;
    if (sample && !failed) {
        ++lineCalls;
        tdo = api->GetInput();
        if (tdo < 0) {
            Fail("reading " + LineName(settings.tdo) + " of GPIO chip " + settings.chip + " failed (" +
                 api->ErrorString() + ")");
            tdo = 0;
        }
    }
    levels[kTck] = 1;
    if (!failed) Set();
    if (settings.delayUs > 0) api->SleepUs(settings.delayUs);
    return tdo;
}

void GpioCable::ClockTms(uint32_t tmsBits, int count, bool tdi) {
    if (!Usable()) return;
    // Shifting the 32-bit `tmsBits` by 32 or more would be undefined.
    if (count > 32) count = 32;
    for (int i = 0; i < count && !failed; ++i) Cycle(((tmsBits >> i) & 1u) != 0, tdi, false);
}

// `tdo` is cleared in whole bytes before the Usable check, so a closed or failed cable gives
// zeros: 10 bits clear 2 bytes. A count of 0 or less leaves it untouched.
void GpioCable::Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast) {
    if (count <= 0) return;
    if (tdo != nullptr) std::memset(tdo, 0, static_cast<size_t>(count + 7) / 8);
    if (!Usable()) return;
    for (int i = 0; i < count && !failed; ++i) {
        const bool bit = tdi != nullptr && ((tdi[i / 8] >> (i % 8)) & 1u) != 0;
        const int level = Cycle(exitOnLast && i == count - 1, bit, tdo != nullptr);
        if (level != 0 && !failed) tdo[i / 8] = static_cast<uint8_t>(tdo[i / 8] | (1u << (i % 8)));
    }
    // A capture that failed part way reads as zeros, never as half of the data.
    if (failed && tdo != nullptr) std::memset(tdo, 0, static_cast<size_t>(count + 7) / 8);
}

int64_t GpioCable::ClocksForUs(int64_t us) const {
    if (us <= 0) return 0;
    // A clock lasts at least both half-clock delays; without them, take 1 us as the shortest.
    const int64_t clockUs = settings.delayUs > 0 ? 2 * static_cast<int64_t>(settings.delayUs) : 1;
    // Rounds up: 5 us with a delay of 2 makes 4 us per clock and (5 + 3) / 4 = 2 clocks, 8 us in
    // all.
    return (us + clockUs - 1) / clockUs;
}

void GpioCable::PulseTrst() {
    if (!Usable() || trstIndex < 0) return;
    levels[static_cast<size_t>(trstIndex)] = 0;
    Set();
    api->SleepUs(1000);
    levels[static_cast<size_t>(trstIndex)] = 1;
    if (!failed) Set();
    api->SleepUs(1000);
}

// Five clocks with TMS high reach Test-Logic-Reset from any state, so eight are enough. Cycle ends
// with TCK high, hence the extra Set that parks it low.
void GpioCable::Release() {
    if (!Usable()) return;
    ClockTms(0xFF, 8, true);  // Test-Logic-Reset
    levels[kTck] = 0;
    if (!failed) Set();
}

// `atOpen` matters only while the cable is closed; a value stored then is driven once by the next
// Open, if it is 0 or more.
void GpioCable::ResetControl(int value, bool atOpen) {
    if (atOpen && !opened) {
        // The set-up value comes before Open: it is driven once the lines are requested.
        openResetValue = value;
        return;
    }
    if (!Usable() || srstIndex < 0) return;
    levels[static_cast<size_t>(srstIndex)] = value != 0 ? 0 : 1;
    Set();
}

void GpioCable::Pause(int ms) {
    // Widened before the multiplication, as 3000000 ms times 1000 would not fit a 32-bit int.
    if (api != nullptr && ms > 0) api->SleepUs(static_cast<uint64_t>(ms) * 1000);
}

void GpioCable::Fail(const std::string& reason) {
    if (failed) return;
    failed = true;
    if (opened) PrintMessage("\nGPIO JTAG cable failure: " + reason + " !\n", 0);
}

int GpioCable::Persist(std::string& reason) { return chipOpen ? api->Persist(reason) : 0; }
