#pragma once
// Command I: identifies the flash on the FCD file's wiring (IDs, CFI query, data line check),
// prints a [Flash] section for it and the values the FCD file gives differently. 0 when the
// CFI query answered over sound data lines, 1 otherwise.
class FlashProgrammer;

int IdentifyCommand(FlashProgrammer& programmer);
