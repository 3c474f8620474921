#pragma once
// The comment header of the file a recording cable (Driver=svf) writes: the tool and its
// version, the command, the FCD file, the target device, the data file, the range and the
// CRC-32 of the data the command writes or verifies (file order, a serial number patched in).
// Nothing for a cable that drives a board. Every line is made from the inputs alone, so the
// same inputs give the same file.
#include <cstddef>
#include <cstdint>

class FlashProgrammer;

// With `data` null the command has no data (T, E); with `hasRange` false no range either (T).
// `crc` and `length` describe the data (length in bytes).
void AnnotateRecording(FlashProgrammer& programmer, bool hasRange, int64_t start, int64_t length,
                       bool hasData, uint32_t crc);
// The refusal of a command whose result needs the board's answers (R, I) on a recording cable:
// 1 after the message, 0 when the command may run.
int RefuseOnRecorder(FlashProgrammer& programmer, char command);
