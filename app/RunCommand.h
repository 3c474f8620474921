#pragma once
// Runs the command chosen on the command line against the set-up programmer. Returns 0 on
// success, 1 for a failed command, -1 for an unknown command letter; T returns the device
// check's own result.
class FlashProgrammer;

int RunCommand(FlashProgrammer& programmer);
