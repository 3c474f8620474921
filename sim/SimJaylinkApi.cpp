/*
 * Answers the probe library's calls from a simulated probe and board, and keeps the state between
 * them. Init must come before Scan, and Scan before Open. Scan loads the options and the board and
 * lists the probes; Open puts a SimJlink on the board, and the transfer and line calls are handed
 * to that probe. Calls that need the probe first ask Usable, so a closed or unplugged one gives an
 * error code. Close saves the board and drops it together with the probe. The clock runs on across
 * open and closed periods through idleUs.
 */
#include "sim/SimJaylinkApi.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "sim/LoadSimBoard.h"

SimJaylinkApi::SimJaylinkApi(std::string fcd, SimJlinkOptions jlinkOptions)
    : fcdPath(std::move(fcd)), options(std::move(jlinkOptions)) {}

SimJaylinkApi::SimJaylinkApi(std::unique_ptr<SimBoard> prebuilt, SimJlinkOptions jlinkOptions, std::string image,
                             std::string log)
    : options(std::move(jlinkOptions)),
      board(std::move(prebuilt)),
      imagePath(std::move(image)),
      logPath(std::move(log)),
      optionsRead(true) {}

SimJaylinkApi::~SimJaylinkApi() { Exit(); }

int SimJaylinkApi::Init() {
    context = true;
    return 0;
}

// Closing first saves the board of a probe still open; the destructor relies on this too. Clearing
// the flags makes Open fail until Init and Scan have run again.
void SimJaylinkApi::Exit() {
    Close();
    context = false;
    scanned = false;
}

int SimJaylinkApi::Scan(std::vector<JaylinkDeviceInfo>& devices) {
    devices.clear();
    if (!context) return kErrArg;
    if (LoadSimDevice(
            fcdPath, optionsRead, [this](std::string& why) { return LoadSimJlinkOptions(fcdPath, options, why); },
            board, imagePath, logPath, lastError) != 0)
        return kErr;
    // Node numbers count up from 2, so two serials give /dev/bus/usb/001/002 and 003. The list
    // keeps the order of options.serials, which is what Open's index refers to.
    int number = 2;
    for (uint32_t serial : options.serials) {
        JaylinkDeviceInfo device;
        device.serial = serial;
        device.product = "J-Link (emulated)";
        char node[40];
        std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", number++);
        device.node = node;
        // A probe refused for lack of permission is still listed, only marked as not accessible;
        // Open then fails with kErr.
        device.accessible = options.refuse != SimJlinkOptions::Refuse::Permission;
        devices.push_back(device);
    }
    scanned = true;
    return 0;
}

// The index and refusal checks come before Close, so a call that fails them leaves a probe already
// open untouched. Close drops the board, so opening again after it gives kErrArg until a Scan has
// supplied a board.
int SimJaylinkApi::Open(size_t index) {
    if (!scanned || index >= options.serials.size()) return kErrArg;
    if (options.refuse != SimJlinkOptions::Refuse::None) return kErr;
    Close();
    if (!board) return kErrArg;
    probe = std::make_unique<SimJlink>(board.get(), options);
    // Moves the new probe's clock on by the time already passed, so that NowUs does not jump back
    // when a probe is opened.
    probe->Sleep(idleUs);
    gone = false;
    calls = 0;
    return 0;
}

void SimJaylinkApi::Close() {
    if (!probe) return;
    // The clock and the report both come from the probe, so they are taken before it is destroyed.
    // A second call returns at once and saves nothing.
    idleUs = probe->NowPs() / 1'000'000;
    SaveSimBoard(*board, imagePath, logPath, Report());
    board.reset();
    probe.reset();
}

// The probe object outlives an unplug, so Close can still save the board; until the next Open,
// calls that check here get kErrIo.
int SimJaylinkApi::Usable() const {
    if (!probe) return kErrArg;
    return gone ? kErrIo : 0;
}

int SimJaylinkApi::GetCaps(uint8_t* caps) {
    if (const int result = Usable(); result != 0) return result;
    std::memset(caps, 0, kCapsSize);
    // Capability n is bit n % 8 of byte n / 8: number 9 would set 0x02 in byte 1.
    for (int cap : {kCapGetHwVersion, kCapGetSpeeds, kCapGetFreeMemory, kCapSelectTif, kCapGetExtCaps})
        caps[cap / 8] = static_cast<uint8_t>(caps[cap / 8] | (1u << (cap % 8)));
    return 0;
}

// The first kCapsSize bytes are those of GetCaps and the rest are zero, so the caller's buffer
// must hold kExtCapsSize bytes.
int SimJaylinkApi::GetExtendedCaps(uint8_t* caps) {
    if (const int result = GetCaps(caps); result != 0) return result;
    std::memset(caps + kCapsSize, 0, kExtCapsSize - kCapsSize);
    return 0;
}

int SimJaylinkApi::GetHardwareMajor(int& major) {
    if (const int result = Usable(); result != 0) return result;
    major = options.hardwareMajor;
    return 0;
}

int SimJaylinkApi::GetFreeMemory(uint32_t& bytes) {
    if (const int result = Usable(); result != 0) return result;
    bytes = options.freeMemory;
    return 0;
}

int SimJaylinkApi::GetAvailableInterfaces(uint32_t& interfaces) {
    if (const int result = Usable(); result != 0) return result;
    // One bit per interface number; SWD is reported even when JTAG is switched off.
    interfaces = (options.noJtag ? 0u : 1u << kTifJtag) | 1u << kTifSwd;
    return 0;
}

int SimJaylinkApi::SelectInterface(int interface) {
    if (const int result = Usable(); result != 0) return result;
    return probe->SelectInterface(interface);
}

int SimJaylinkApi::GetSpeeds(uint32_t& baseHz, uint16_t& minDivider) {
    if (const int result = Usable(); result != 0) return result;
    baseHz = options.baseHz;
    minDivider = options.minDivider;
    return 0;
}

int SimJaylinkApi::SetSpeed(uint16_t khz) {
    if (const int result = Usable(); result != 0) return result;
    // The probe divides by the wanted speed, so zero must not get through.
    if (khz == 0) return kErrArg;
    probe->SetSpeed(khz);
    return 0;
}

int SimJaylinkApi::JtagIo(const uint8_t* tms, const uint8_t* tdi, uint8_t* tdo, uint16_t bits, int version) {
    if (const int result = Usable(); result != 0) return result;
    if (tms == nullptr || tdi == nullptr || tdo == nullptr || bits == 0) return kErrArg;
    // Calls with bad arguments are not counted, but those the probe itself rejects are. With
    // unplugAfter at 3, calls 1 to 3 reach the probe and the 4th marks it gone.
    ++calls;
    if (options.unplugAfter != 0 && calls > options.unplugAfter) {
        gone = true;
        return kErrIo;
    }
    // Fails a single call: with errorAfter at 3 the 4th gets this error without reaching the
    // probe, and the 5th goes through again.
    if (options.errorAfter != 0 && calls == options.errorAfter + 1) return kErrDevNoMemory;
    return probe->JtagIo(tms, tdi, tdo, bits, version) ? 0 : kErrDev;
}

int SimJaylinkApi::ClearTrst() {
    if (const int result = Usable(); result != 0) return result;
    probe->SetTrst(false);
    return 0;
}

int SimJaylinkApi::SetTrst() {
    if (const int result = Usable(); result != 0) return result;
    probe->SetTrst(true);
    return 0;
}

int SimJaylinkApi::ClearReset() {
    if (const int result = Usable(); result != 0) return result;
    probe->SetReset(false);
    return 0;
}

int SimJaylinkApi::SetReset() {
    if (const int result = Usable(); result != 0) return result;
    probe->SetReset(true);
    return 0;
}

std::string SimJaylinkApi::ErrorName(int code) {
    // libjaylink's own words for the codes the emulation gives.
    switch (code) {
        case 0: return "no error";
        // Only kErr carries a text of its own, the reason left by the last load in Scan.
        case kErr: return lastError.empty() ? "unspecified error" : lastError;
        case kErrArg: return "invalid argument";
        case kErrTimeout: return "timeout occurred";
        case kErrIo: return "input/output error";
        case kErrDev: return "device: unspecified error";
        case kErrDevNoMemory: return "device: insufficient memory";
        default: return "unknown error";
    }
}

// The probe counts picoseconds; the division drops any part of a microsecond.
uint64_t SimJaylinkApi::NowUs() { return probe ? probe->NowPs() / 1'000'000 : idleUs; }

void SimJaylinkApi::SleepUs(uint64_t us) {
    if (probe)
        probe->Sleep(us);
    else
        idleUs += us;
}

// Faults come first, one per line, then the summary. Without an open probe the text is empty,
// which is why Close asks for it before letting the probe go.
std::string SimJaylinkApi::Report() const {
    if (!probe) return {};
    std::string text;
    for (const std::string& fault : probe->Faults()) text += fault + "\n";
    const SimJlinkStats& s = probe->Stats();
    char line[320];
    std::snprintf(line, sizeof line,
                  "jlink summary: %llu jtag_io calls, %llu bytes out, %llu bytes in, %llu clocks at %u Hz, "
                  "%llu us projected, %llu us of TCK, %llu us of USB, %llu us in pauses, %llu TRST pulses\n",
                  static_cast<unsigned long long>(s.calls), static_cast<unsigned long long>(s.bytesOut),
                  static_cast<unsigned long long>(s.bytesIn), static_cast<unsigned long long>(s.clocks),
                  probe->ClockHz(), static_cast<unsigned long long>(probe->NowPs() / 1'000'000),
                  static_cast<unsigned long long>(s.tckPs / 1'000'000),
                  static_cast<unsigned long long>(s.usbPs / 1'000'000),
                  static_cast<unsigned long long>(s.pausePs / 1'000'000),
                  static_cast<unsigned long long>(s.trstPulses));
    return text + line;
}

// With no board there is nothing to save, and that counts as success.
int SimJaylinkApi::Persist(std::string& reason) { return board ? PersistSimBoard(*board, imagePath, reason) : 0; }
