/*
 * Drives a JTAG TAP either by writing clock steps to a port's data register and reading TDO from
 * its status register, or by handing the whole sequence to a scan-level cable when the back end is
 * one. A back end must be set and opened first; until then the TAP methods send nothing. ResetTap
 * brings the TAP to Select-DR-Scan, where the register scans start and end. Port reads are queued
 * by Step and their targets hold valid levels only after Sync.
 */
#include "cable/JtagPort.h"

#include <string>

#include "base/Console.h"
#include "cable/ScanCablePortIo.h"
#include "platform/CablePortAddress.h"
#include "platform/Pause.h"

namespace {
constexpr uint8_t kTdo = kPortStatusTdo;
constexpr uint8_t kReleased = 0xFB;
constexpr uint16_t kDataPort = kCablePortBase + kPortDataOffset;
constexpr uint16_t kStatusPort = kCablePortBase + kPortStatusOffset;

// Data register value for one step with TCK low. TRST is kept high in it, since a low level would
// reset the TAP in the middle of a walk.
uint8_t StepValue(int tdi, int tms) {
    uint8_t v = kTrst;
    if (tdi != 0) v |= kTdi;
    if (tms != 0) v |= kTms;
    return v;
}
}  // namespace

// Closing here withdraws the pause port before the back end it points to is destroyed.
JtagPort::~JtagPort() { Close(); }

// The old back end must be closed before it is replaced. `scan` is a non-owning view of `io`, set
// anew each time so that it cannot outlive its object; it is null for a plain port.
void JtagPort::SetPortIo(std::unique_ptr<PortIo> newIo) {
    Close();
    io = std::move(newIo);
    scan = dynamic_cast<ScanCablePortIo*>(io.get());
}

// The hook runs before the port is tried, so it sees the reset option even when opening fails. An
// open port is closed and opened again.
int JtagPort::Open(int resetOption) {
    PrintMessage("\n[Setup JTAG Port]\n", 0);
    if (resetHook) resetHook(resetOption, true);  // no board reset line on this cable
    if (open) Close();
    if (io == nullptr) {
        PrintMessage("Cannot open JTAG port: no back end for this driver !\n", 0);
        return 1;
    }
    std::string reason;
    if (io->Open(reason) != 0) {
        // `open` is still false here, so Close() would return early; the back end is closed
        // directly.
        io->Close();
        if (reason.empty()) reason = "the port back end refused";
        PrintMessage("Cannot open JTAG port: " + reason + " !\n", 0);
        return 1;
    }
    SetPausePort(io.get());
    open = true;
    if (scan != nullptr) scan->Cable().ResetControl(resetOption, true);
    return 0;
}

void JtagPort::Close() {
    if (io == nullptr || !open) return;
    // Another port may have been registered since, and that one must stay.
    if (GetPausePort() == io.get()) SetPausePort(nullptr);
    io->Close();
    open = false;
}

// On a plain port the result is the masked status bit, so a high TDO is non-zero but not
// necessarily 1. A scan-level cable ignores `finishLow` and `sampleTdo` and gives 0.
int JtagPort::ClockTap(int tdi, int tms, int finishLow, int sampleTdo) {
    if (!open) return 0;
    if (scan != nullptr) {
        scan->ClockTap(tdi, tms);
        return 0;
    }
    uint8_t status = 0;
    Step(tdi, tms, finishLow, sampleTdo != 0, &status);
    if (sampleTdo == 0) return 0;
    // `status` is a local, so the queued read has to be delivered before returning.
    io->Sync();
    return status & kTdo;
}

// TDI and TMS are set up with TCK low, TDO is sampled, and then the rising edge makes the TAP take
// the step. Without `finishLow` TCK stays high until the next step's first write lowers it, which
// saves a write per bit: an 8-bit shift takes 7 * 2 + 3 = 17 writes. `target` must stay valid
// until Sync.
void JtagPort::Step(int tdi, int tms, int finishLow, bool sample, uint8_t* target) {
    const uint8_t v = StepValue(tdi, tms);
    io->Write(kDataPort, v);
    if (sample) io->ReadLater(kStatusPort, target);
    io->Write(kDataPort, v | kTck);
    if (finishLow != 0) io->Write(kDataPort, v);
}

void JtagPort::Navigate(int tdi, int tms) { Step(tdi, tms, 1, true, nullptr); }

void JtagPort::PulseTrst() {
    if (!open) return;
    if (scan != nullptr) return scan->Cable().PulseTrst();
    io->Write(kDataPort, kTrst);
    io->Write(kDataPort, 0x00);
    io->Write(kDataPort, kTrst);
    PauseMs(1);
}

// Five TCK cycles with TMS high reach Test-Logic-Reset from any state, so eight leave a margin.
void JtagPort::ResetTap() {
    if (!open) return;
    if (scan != nullptr) return scan->ResetTap();
    for (int i = 0; i < 8; ++i) Navigate(1, 1);  // Test-Logic-Reset
    PauseMs(1);
    Navigate(0, 0);  // Run-Test/Idle
    Navigate(0, 1);  // Select-DR-Scan
}

// Expects the TAP in Shift-IR or Shift-DR and leaves it in Exit1, because TMS is high on the last
// bit. For count 3 and value 0b101, TDI is 1, 0, 1 and TMS 0, 0, 1. A refused count clocks nothing
// and returns 0, which looks the same as a captured zero.
uint32_t JtagPort::ShiftBits(int count, uint32_t value) {
    if (!open || count <= 0 || count > kMaxShiftBits) return 0;
    if (scan != nullptr) return scan->ShiftBits(count, value);
    std::array<uint8_t, kMaxShiftBits> levels{};
    for (int i = 0; i < count; ++i) {
        const int last = i == count - 1 ? 1 : 0;
        Step(static_cast<int>(value & 1u), last, last, true, &levels[i]);
        value >>= 1;
    }
    io->Sync();
    // The first bit shifted out ends at bit 0.
    uint32_t result = 0;
    for (int i = 0; i < count; ++i)
        if ((levels[i] & kTdo) != 0) result |= 1u << i;
    return result;
}

// A length above 32 is refused before the first step, so the TAP stays where it was. The steps
// after the shift rely on its last bit having left Shift-IR, so `length` must be at least 1.
uint32_t JtagPort::ScanIr(int length, uint32_t opcode) {
    if (!open || length > kMaxShiftBits) return 0;
    if (scan != nullptr) return scan->ScanIr(length, opcode);
    Navigate(0, 1);  // Select-IR-Scan
    Navigate(0, 0);  // Capture-IR
    Navigate(0, 0);  // Shift-IR
    const uint32_t result = ShiftBits(length, opcode);  // ends in Exit1-IR
    Navigate(0, 1);  // Update-IR
    Navigate(0, 1);  // Select-DR-Scan
    return result;
}

void JtagPort::ScanDr(int count, const int* drive, int* capture) {
    if (!open) return;
    if (scan != nullptr) return scan->ScanDr(count, drive, capture);
    Navigate(0, 0);  // Capture-DR
    Navigate(0, 0);  // Shift-DR
    ShiftEntries(count, drive, capture);
    Navigate(0, 1);  // Update-DR
    Navigate(0, 1);  // Select-DR-Scan
}

void JtagPort::ScanIrBits(int count, const int* drive, int* capture) {
    if (!open) return;
    if (scan != nullptr) return scan->ScanIrBits(count, drive, capture);
    Navigate(0, 1);  // Select-IR-Scan
    Navigate(0, 0);  // Capture-IR
    Navigate(0, 0);  // Shift-IR
    ShiftEntries(count, drive, capture);
    Navigate(0, 1);  // Update-IR
    Navigate(0, 1);  // Select-DR-Scan
}

void JtagPort::ShiftEntries(int count, const int* drive, int* capture) {
    if (count > 0) {
        // Sized before the loop because the queued reads hold pointers to the elements; resizing
        // before Sync would leave them dangling.
        if (capture != nullptr) tdoLevels.assign(static_cast<size_t>(count), 0);
        for (int i = 0; i < count; ++i) {
            const int last = i == count - 1 ? 1 : 0;
            const int tdi = (drive != nullptr && drive[i] != 0) ? 1 : 0;
            if (capture != nullptr)
                Step(tdi, last, last, true, &tdoLevels[static_cast<size_t>(i)]);
            else
                Step(tdi, last, last, false, nullptr);  // drive only: no status read
        }
        if (capture != nullptr) {
            io->Sync();
            for (int i = 0; i < count; ++i)
                capture[i] = (tdoLevels[static_cast<size_t>(i)] & kTdo) != 0 ? 1 : 0;
        }
    }
}

// Without a capture no Sync is needed, so the scan and its wait can stay queued.
void JtagPort::ScanDrThenIdle(int count, const int* drive, int microseconds) {
    if (!open) return;
    if (scan != nullptr) return scan->ScanDrThenIdle(count, drive, microseconds);
    Navigate(0, 0);  // Capture-DR
    Navigate(0, 0);  // Shift-DR
    for (int i = 0; i < count; ++i) {
        const int last = i == count - 1 ? 1 : 0;
        Step((drive != nullptr && drive[i] != 0) ? 1 : 0, last, last, false, nullptr);
    }
    Navigate(0, 1);  // Update-DR
    // The first step only enters Run-Test/Idle, hence one more than the time: 10 microseconds give
    // 11 steps.
    for (int i = 0; i <= microseconds; ++i) Navigate(0, 0);  // Run-Test/Idle
    Navigate(0, 1);  // Select-DR-Scan
}

// Loads no instruction, so it reads whichever data register is selected; after Test-Logic-Reset
// that is the ID register on devices that have one.
uint32_t JtagPort::ReadIdCode(int count) {
    PrintMessage("Get ID Register ... ", 0);
    if (!open || count > kMaxShiftBits) return 0;
    if (scan != nullptr) return scan->ReadIdCode(count);
    Navigate(0, 0);  // Capture-DR
    Navigate(0, 0);  // Shift-DR
    const uint32_t result = ShiftBits(count, 0);  // ends in Exit1-DR
    Navigate(0, 1);  // Update-DR
    Navigate(0, 1);  // Select-DR-Scan
    return result;
}

// The port itself stays open; Close gives it back.
void JtagPort::Release() {
    if (!open) return;
    if (scan != nullptr) return scan->Cable().Release();
    for (int i = 0; i < 8; ++i) Navigate(1, 1);  // Test-Logic-Reset
    io->Write(kDataPort, kReleased);
}

// The hook is called even while the port is closed, whereas a scan-level cable gets the value only
// when open.
int JtagPort::ResetControl(int value) {
    if (resetHook) resetHook(value, false);  // no board reset line on this cable
    if (open && scan != nullptr) scan->Cable().ResetControl(value, false);
    return 0;
}
