/*
 * Describes a run at the head of the file a recording cable writes, and turns away commands that
 * such a cable cannot serve. Both entry points first ask the programmer's cable for its recorder
 * and do nothing without one, so callers need not know which kind of cable is in use. RunCommand
 * makes the refusal check before it dispatches. The annotation reads runOptions, runSerial and the
 * chain directly, so these must hold their final values when it is called.
 */
#include "app/RecordingHeader.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "app/PrintBanner.h"
#include "app/RunOptions.h"
#include "app/SerialNumber.h"
#include "base/Console.h"
#include "cable/ScanRecorder.h"
#include "setup/FlashProgrammer.h"

namespace {

// Null both when there is no cable and when the cable has no recorder; callers treat the two
// alike.
ScanRecorder* RecorderOf(FlashProgrammer& programmer) {
    JtagCable* cable = programmer.Cable();
    return cable != nullptr ? cable->Recorder() : nullptr;
}

// `digits` is a minimum width: 256 with 8 digits gives 0x00000100, and a larger value is printed
// in full rather than cut.
std::string Hex(uint64_t value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

void AnnotateRecording(FlashProgrammer& programmer, bool hasRange, int64_t start, int64_t length, bool hasData,
                       uint32_t crc) {
    ScanRecorder* recorder = RecorderOf(programmer);
    if (recorder == nullptr) return;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(runOptions.command)));
    const BsdlDevice& device = programmer.chain.device;
    recorder->Annotate(std::string(recorder->FormatName()) + " written by bsrflash " + kVersionText +
                       ": command " + letter + (runOptions.verify ? " -v" : ""));
    recorder->Annotate("FCD file: " + runOptions.fcdPath);
    std::string target = "Device: " + device.entityName + " (" + device.packageName + ")";
    if (device.idMask != 0) target += ", ID code " + Hex(device.idCode, 8);
    if (!programmer.chain.Single())
        target += ", place " + std::to_string(programmer.chain.position) + " of " +
                  std::to_string(programmer.chain.members.size()) + " on the chain";
    recorder->Annotate(target);
    if (hasData) recorder->Annotate("Data file: " + runOptions.dataPath);
    // The second address is exclusive: start 0x100 with length 256 prints 0x00000100 to
    // 0x00000200. The sum is made in 64 bits, so a range ending at the top of the 32-bit space
    // does not wrap.
    if (hasRange)
        recorder->Annotate("Range: " + Hex(static_cast<uint64_t>(start), 8) + " to " +
                           Hex(static_cast<uint64_t>(start + length), 8) + " (" + std::to_string(length) + " bytes)");
    if (hasData) recorder->Annotate("Data CRC-32: " + Hex(crc, 8));
    if (runSerial.Taken()) recorder->Annotate("Serial number: " + std::to_string(runSerial.Value()));
}

int RefuseOnRecorder(FlashProgrammer& programmer, char command) {
    ScanRecorder* recorder = RecorderOf(programmer);
    if (recorder == nullptr) return 0;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
    // Any other letter, even an unknown one, yields null and is left to RunCommand's switch.
    const char* why = letter == 'R' ? "R reads the flash into a file"
                      : letter == 'I' ? "I reads the chip's IDs and CFI table"
                                      : nullptr;
    if (why == nullptr) return 0;
    PrintMessage("Command " + std::string(1, letter) + " cannot be written as " + recorder->FormatName() +
                     ": nothing comes back from a " + recorder->FormatName() + " file, and " + why + " !\n",
                 0);
    return 1;
}
