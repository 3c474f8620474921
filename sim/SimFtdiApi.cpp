/*
 * Stands in for a USB FTDI device by forwarding the libftdi-style calls to an emulated chip that
 * exists only between a successful open and the close. Opening checks the request against the
 * configured identity and refusals, then builds the board if there is none and puts the chip on
 * it; closing saves the board with the chip's report and drops both. Transfers go straight to the
 * chip until a configured byte count marks the device as gone. Time comes from the chip while it
 * exists and from an idle counter otherwise, each handing its value to the other.
 */
#include "sim/SimFtdiApi.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "sim/LoadSimBoard.h"

SimFtdiApi::SimFtdiApi(std::string fcd, FtdiLayout adapter, SimFtdiOptions simOptions)
    : fcdPath(std::move(fcd)), layout(std::move(adapter)), options(std::move(simOptions)) {}

// The FCD path stays empty here, so opening takes the options as given and, as the board is
// already present, does not load one either.
SimFtdiApi::SimFtdiApi(std::unique_ptr<SimBoard> prebuilt, FtdiLayout adapter, SimFtdiOptions simOptions,
                       std::string image, std::string log)
    : layout(std::move(adapter)),
      options(std::move(simOptions)),
      board(std::move(prebuilt)),
      imagePath(std::move(image)),
      logPath(std::move(log)) {}

SimFtdiApi::~SimFtdiApi() { UsbClose(); }

// Leaves the text for ErrorString and passes the code through, so a failing call can record and
// return in one statement.
int SimFtdiApi::Refuse(int code, const char* text) {
    error = text;
    return code;
}

int SimFtdiApi::New() {
    context = true;
    return 0;
}

void SimFtdiApi::Free() { context = false; }

int SimFtdiApi::SetInterface(Interface which) {
    if (!context) return Refuse(-2, "USB device unavailable");
    if (open) return Refuse(-3, "Interface can not be changed on an already open device");
    channel = which;
    return 0;
}

// Refusals come before the board is loaded, so a refused open does not touch the flash image. The
// identity is compared first: a wrong VID or serial yields "device not found" even when another
// refusal is configured. A null description or serial matches any device.
int SimFtdiApi::OpenDescIndex(int vid, int pid, const char* description, const char* serial, unsigned index) {
    if (!context) return Refuse(-11, "ftdi context invalid");
    if (!fcdPath.empty() && !optionsRead) {
        // The device's own keys of the FCD's "Simulator" section.
        std::string reason;
        if (LoadSimFtdiOptions(fcdPath, options, reason) != 0) {
            error = "simulated board: " + reason;
            return kOpenFailed;
        }
        // Set only after a successful read, so a bad key is reported again at the next open, while
        // later opens keep the options already read.
        optionsRead = true;
    }
    const bool matches = vid == options.vid && pid == options.pid && index == 0 &&
                         (description == nullptr || options.description == description) &&
                         (serial == nullptr || options.serial == serial);
    if (!matches) return Refuse(kOpenNotFound, "device not found");
    if (options.refuse == SimFtdiOptions::Refuse::Permission) return Refuse(kOpenFailed, "libusb_open() failed");
    if (options.refuse == SimFtdiOptions::Refuse::Denied) return Refuse(-8, "inappropriate permissions on device!");
    if (options.refuse == SimFtdiOptions::Refuse::Busy)
        return Refuse(kOpenClaimFailed, "unable to claim usb device. Make sure the default FTDI driver is not in use");
    // The FT2232 parts have two channels.
    if (channel == kInterfaceC || channel == kInterfaceD)
        return Refuse(kOpenClaimFailed, "unable to claim usb device. Make sure the default FTDI driver is not in use");
    if (!board) {
        std::string reason;
        if (LoadSimBoard(fcdPath, board, imagePath, logPath, reason) != 0) {
            error = "simulated board: " + reason;
            return kOpenFailed;
        }
    }
    chip = std::make_unique<SimFt2232h>(board.get(), options.chip, layout);
    // A new chip's clock starts at 0; sleeping through the idle time makes NowUs carry on from
    // where it stood instead of jumping back.
    chip->Sleep(idleUs);
    open = true;
    gone = false;
    // The unplug count covers one opening, so a reopened device again takes the full number of
    // bytes.
    written = 0;
    return 0;
}

int SimFtdiApi::UsbReset() {
    if (!open) return Refuse(-2, "USB device unavailable");
    chip->UsbReset();
    return 0;
}

int SimFtdiApi::SetLatencyTimer(unsigned char ms) {
    if (!open) return Refuse(-3, "USB device unavailable");
    if (ms < 1) return Refuse(-1, "latency out of range. Only valid for 1-255");
    chip->SetLatencyMs(ms);
    return 0;
}

// The pin mask is ignored, and every mode other than MPSSE switches the engine off.
int SimFtdiApi::SetBitmode(unsigned char, unsigned char mode) {
    if (!open || gone) return Refuse(-2, "USB device unavailable");
    chip->SetMpsse(mode == kBitmodeMpsse);
    return 0;
}

int SimFtdiApi::TcioFlush() {
    if (!open || gone) return Refuse(-3, "USB device unavailable");
    chip->Purge();
    return 0;
}

int SimFtdiApi::WriteData(const uint8_t* data, int size) {
    if (!open || gone) return Refuse(-666, "USB device unavailable");
    // With a limit of 100 and 90 bytes written, a write of 20 passes on 10, fails and marks the
    // device gone. A write of exactly 10 would still succeed, and the next non-empty one would
    // fail with nothing passed on.
    if (options.unplugAfter != 0 && written + static_cast<uint64_t>(size) > options.unplugAfter) {
        // Unplugged during this transfer: the part before it reached the chip.
        const int part = static_cast<int>(options.unplugAfter - written);
        if (part > 0) chip->Write(data, part);
        written = options.unplugAfter;
        gone = true;
        return Refuse(-1, "usb bulk write failed");
    }
    const int result = chip->Write(data, size);
    if (result < 0) return Refuse(-1, "usb bulk write failed");
    written += static_cast<uint64_t>(size);
    return result;
}

int SimFtdiApi::ReadData(uint8_t* data, int size) {
    if (!open || gone) return Refuse(-1, "usb bulk read failed");
    if (size <= 0) return Refuse(-1, "size too small");
    return chip->Read(data, size);
}

// The order matters: the chip finishes first so that its last findings can enter the report, its
// time is kept before it is destroyed, and the board goes last because the chip holds a plain
// pointer to it. A second call, such as the destructor's after an explicit close, does nothing.
int SimFtdiApi::UsbClose() {
    if (!open) return 0;
    chip->Finish();
    idleUs = chip->NowPs() / 1'000'000;
    if (board) SaveSimBoard(*board, imagePath, logPath, Report());
    chip.reset();
    board.reset();
    open = false;
    return 0;
}

std::vector<FtdiDeviceInfo> SimFtdiApi::ListDevices() {
    if (!options.listed) return {};
    FtdiDeviceInfo device;
    device.vid = options.vid;
    device.pid = options.pid;
    device.serial = options.serial;
    device.description = options.description;
    device.node = "/dev/bus/usb/001/002";
    // Only the Permission refusal shows in the listing; a Busy or Denied device looks accessible
    // and fails when it is opened.
    device.accessible = options.refuse != SimFtdiOptions::Refuse::Permission;
    return {device};
}

// The chip counts picoseconds, a million to the microsecond; the division drops any fraction.
uint64_t SimFtdiApi::NowUs() { return chip ? chip->NowPs() / 1'000'000 : idleUs; }

void SimFtdiApi::SleepUs(uint64_t us) {
    if (chip)
        chip->Sleep(us);
    else
        idleUs += us;
}

// Needs the chip, so it yields an empty text before the open and after the close. Faults come
// first, one per line, then the summary.
std::string SimFtdiApi::Report() const {
    if (!chip) return {};
    std::string text;
    for (const std::string& fault : chip->Faults()) text += fault + "\n";
    const SimFt2232hStats& s = chip->Stats();
    char line[320];
    // The casts match %llu on platforms where uint64_t is another type, and snprintf cuts an
    // overlong line instead of overrunning the buffer.
    std::snprintf(line, sizeof line,
                  "mpsse summary: %llu command bytes, %llu answer bytes, %llu writes, %llu reads, "
                  "%llu clocks at %u Hz, %llu us projected, %llu us of TCK, %llu round trips, "
                  "%llu us in pauses\n",
                  static_cast<unsigned long long>(s.bytesIn), static_cast<unsigned long long>(s.answerBytes),
                  static_cast<unsigned long long>(s.writes), static_cast<unsigned long long>(s.reads),
                  static_cast<unsigned long long>(s.clocks), chip->ClockHz(),
                  static_cast<unsigned long long>(chip->NowPs() / 1'000'000),
                  static_cast<unsigned long long>(s.tckPs / 1'000'000),
                  static_cast<unsigned long long>(s.roundTrips),
                  static_cast<unsigned long long>(s.pausePs / 1'000'000));
    return text + line;
}

// Without a board there is nothing to save, which counts as success.
int SimFtdiApi::Persist(std::string& reason) { return board ? PersistSimBoard(*board, imagePath, reason) : 0; }
