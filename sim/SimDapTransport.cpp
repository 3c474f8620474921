/*
 * Carries a DapTransport session to an in-process probe and injects the unplug, silence and
 * short-answer failures on the way. List loads the options and the board, Open puts a fresh
 * SimDapProbe on that board, Write and Read pass packets through its Take and Answer, and Close
 * saves the board and drops both. The clock outlives the probe: idleUs carries it from one session
 * to the next.
 */
#include "sim/SimDapTransport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "sim/LoadSimBoard.h"

SimDapTransport::SimDapTransport(std::string fcd, SimDapOptions dapOptions)
    : fcdPath(std::move(fcd)), options(std::move(dapOptions)) {}

SimDapTransport::SimDapTransport(std::unique_ptr<SimBoard> prebuilt, SimDapOptions dapOptions, std::string image,
                                 std::string log)
    : options(std::move(dapOptions)),
      board(std::move(prebuilt)),
      imagePath(std::move(image)),
      logPath(std::move(log)),
      optionsRead(true) {}

// Saves a session left open; after an explicit Close this does nothing.
SimDapTransport::~SimDapTransport() { Close(); }

int SimDapTransport::List(uint16_t vid, uint16_t pid, std::vector<DapProbeInfo>& probes) {
    probes.clear();
    std::string reason;
    if (LoadSimDevice(
            fcdPath, optionsRead, [this](std::string& why) { return LoadSimDapOptions(fcdPath, options, why); }, board,
            imagePath, logPath, reason) != 0)
        return Refuse(kError, reason);
    listed = true;
    // Only 0 for both numbers lists the probe unconditionally; otherwise both must match. No match
    // is an empty list, not an error.
    if ((vid != 0 || pid != 0) && (vid != options.vid || pid != options.pid)) return 0;
    DapProbeInfo info;
    info.vid = options.vid;
    info.pid = options.pid;
    info.serial = options.serial;
    info.product = options.version == 1 ? "CMSIS-DAP (emulated, HID)" : "CMSIS-DAP v2 (emulated)";
    info.node = options.version == 1 ? "/dev/hidraw3" : "/dev/bus/usb/001/005";
    info.version = options.version;
    info.accessible = options.refuse != SimDapOptions::Refuse::Permission;
    probes.push_back(info);
    return 0;
}

int SimDapTransport::Open(size_t index) {
    // Close drops the board but leaves `listed` set, so the board check is what refuses a
    // reopening without a new board.
    if (!listed || index != 0 || !board) return Refuse(kError, "no such probe");
    if (options.refuse == SimDapOptions::Refuse::Permission) return Refuse(kNoAccess, "Access denied (insufficient permissions)");
    if (options.refuse == SimDapOptions::Refuse::Busy) return Refuse(kBusy, "Resource busy");
    probe = std::make_unique<SimDapProbe>(board.get(), options);
    // Starts the new probe's clock where the last session ended, so time does not run backwards
    // for the caller. The packet count and `gone` start anew, whereas shortSent lasts as long as
    // the transport.
    probe->Sleep(idleUs);
    gone = false;
    packets = 0;
    return 0;
}

void SimDapTransport::Close() {
    if (!probe) return;
    // The time and the report both come from the probe, so they are taken before it is dropped.
    idleUs = probe->NowPs() / 1'000'000;
    SaveSimBoard(*board, imagePath, logPath, Report());
    board.reset();
    probe.reset();
}

int SimDapTransport::Write(const uint8_t* data, size_t size) {
    if (!probe) return Refuse(kError, "probe not open");
    if (gone) return Refuse(kGone, "No such device (it may have been disconnected)");
    ++packets;
    // With unplugAfter 3, packets 1 to 3 pass and the fourth finds the probe gone. From then on
    // Read fails too, so answers still queued are lost.
    if (options.unplugAfter != 0 && packets > options.unplugAfter) {
        gone = true;
        return Refuse(kGone, "No such device (it may have been disconnected)");
    }
    // A v1 report is the packet size long; the bytes past the command are padding.
    if (options.version == 1 && size > packetSize) return Refuse(kError, "report longer than the report size");
    // The host sees a successful write, but the packet never reaches the probe or its figures.
    // Answers queued earlier can still be read; after them, reads time out.
    if (options.silentAfter != 0 && packets > options.silentAfter) return static_cast<int>(size);
    probe->Take(data, size);
    return static_cast<int>(size);
}

int SimDapTransport::Read(uint8_t* data, size_t size, int timeoutMs) {
    if (!probe) return Refuse(kError, "probe not open");
    if (gone) return Refuse(kGone, "No such device (it may have been disconnected)");
    // A queued answer is delivered however far it moves the clock; timeoutMs counts only when none
    // is queued. Then the whole timeout passes and 0 is returned.
    if (!probe->Answer(answer)) {
        probe->Sleep(static_cast<uint64_t>(std::max(timeoutMs, 0)) * 1000);
        return 0;
    }
    size_t length = answer.size();
    // Reports of v1 come padded to the report size.
    if (options.version == 1) length = std::max(length, packetSize);
    // Compares packets taken, not answers read: with shortAfter 2 and three packets written before
    // the first read, the first answer is the short one. Ten bytes become 5, and at least one
    // remains because a length of 0 would look like a timeout.
    if (options.shortAfter != 0 && probe->Stats().packets > options.shortAfter && !shortSent) {
        shortSent = true;
        length = std::max<size_t>(1, answer.size() / 2);
    }
    length = std::min(length, size);
    // Zeroes the whole length first, so that v1 padding past the answer is defined.
    std::memset(data, 0, length);
    std::memcpy(data, answer.data(), std::min(length, answer.size()));
    return static_cast<int>(length);
}

uint64_t SimDapTransport::NowUs() { return probe ? probe->NowPs() / 1'000'000 : idleUs; }

void SimDapTransport::SleepUs(uint64_t us) {
    if (probe)
        probe->Sleep(us);
    else
        idleUs += us;
}

// Empty without an open probe, so Close must call it before dropping the probe.
std::string SimDapTransport::Report() const {
    if (!probe) return {};
    std::string text;
    for (const std::string& fault : probe->Faults()) text += fault + "\n";
    const SimDapStats& s = probe->Stats();
    char line[360];
    std::snprintf(line, sizeof line,
                  "dap summary: v%d, %llu packets, %llu sequences, %llu bytes out, %llu bytes in, %llu clocks at "
                  "%u Hz, %llu us projected, %llu us of TCK, %llu round trips, %llu us in pauses, %llu packets in "
                  "flight at most, %llu TRST pulses\n",
                  options.version, static_cast<unsigned long long>(s.packets),
                  static_cast<unsigned long long>(s.sequences), static_cast<unsigned long long>(s.bytesOut),
                  static_cast<unsigned long long>(s.bytesIn), static_cast<unsigned long long>(s.clocks),
                  probe->ClockHz(), static_cast<unsigned long long>(probe->NowPs() / 1'000'000),
                  static_cast<unsigned long long>(s.tckPs / 1'000'000),
                  static_cast<unsigned long long>(s.roundTrips), static_cast<unsigned long long>(s.pausePs / 1'000'000),
                  static_cast<unsigned long long>(s.maxInFlight), static_cast<unsigned long long>(s.trstPulses));
    return text + line;
}

int SimDapTransport::Persist(std::string& reason) { return board ? PersistSimBoard(*board, imagePath, reason) : 0; }
