/*
 * Stacks the real cable on a recorder, the recorder on a simulated FTDI API and that on a
 * simulated board, so each cable call passes through the recorder. The scan methods only give work
 * to the cable and do not flush. Call Open first, then ToSelectDr, since both scans assume the TAP
 * waits in Select-DR-Scan and leave it there.
 */
#include "MpsseRig.h"

#include <cstdio>

std::string RecordingFtdi::TakeWritten() {
    std::string text;
    char item[4];
    for (uint8_t byte : written) {
        std::snprintf(item, sizeof item, "%02X", byte);
        if (!text.empty()) text += ' ';
        text += item;
    }
    written.clear();
    return text;
}

MpsseRig::MpsseRig(MpsseRigOptions options) {
    SimDeviceDescription device;
    device.instructionLength = kIrLength;
    device.bypassOpcode = kBypass;
    device.idcodeOpcode = kIdcode;
    device.sampleOpcode = kSample;
    device.extestOpcode = kExtest;
    device.idCode = kIdCode;
    device.boundaryLength = kCells;
    for (int cell = 0; cell < kCells; ++cell) device.safeValues.push_back(SafeValue(cell));
    SimFlashConfig flash;
    flash.addrWidth = 4;
    flash.programTimeUs = options.programTimeUs;
    flash.sectors.push_back(SimFlashSector{0, flash.SizeBytes()});
    auto built = std::make_unique<SimBoard>(std::move(device), flash,
                                            std::vector<uint8_t>(flash.SizeBytes(), 0xFF), SimWiring());
    // The raw pointer is taken before the move below empties `built`; `sim` and `recorder` follow
    // the same order.
    board = built.get();
    if (options.simTakesAskedIds) {
        options.sim.vid = options.settings.vid;
        options.sim.pid = options.settings.pid;
    }
    auto simApi = std::make_unique<SimFtdiApi>(std::move(built), options.settings.layout, options.sim);
    sim = simApi.get();
    auto recording = std::make_unique<RecordingFtdi>(std::move(simApi));
    recorder = recording.get();
    cable = std::make_unique<MpsseCable>(options.settings, std::move(recording));
}

int MpsseRig::Open() { return cable->Open(reason); }

void MpsseRig::ToSelectDr() {
    // Five ones reach Test-Logic-Reset from any state. Then 0x2 goes out low bit first, as 0 and
    // 1.
    cable->ClockTms(0x1F, 5, true);
    cable->ClockTms(0x2, 2, false);
    cable->Flush();
    recorder->TakeWritten();
}

void MpsseRig::ScanDr(int count, const uint8_t* tdi, uint8_t* tdo) {
    cable->ClockTms(0x0, 2, false);  // Capture-DR, Shift-DR
    // The last data bit also leaves the shift state, so two ones suffice afterwards.
    cable->Shift(count, tdi, tdo, true);
    cable->ClockTms(0x3, 2, false);  // Update-DR, Select-DR-Scan
}

void MpsseRig::ScanIr(int count, const uint8_t* tdi, uint8_t* tdo) {
    cable->ClockTms(0x1, 3, false);  // Select-IR-Scan, Capture-IR, Shift-IR
    cable->Shift(count, tdi, tdo, true);
    cable->ClockTms(0x3, 2, false);  // Update-IR, Select-DR-Scan
}
