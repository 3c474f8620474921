#pragma once
// Opens a cable for a command: the "[Setup JTAG Port]" heading, the board reset lines given
// their set-up value `resetOption`, then Open. Returns 0, or 1 after printing
// "Cannot open JTAG port: <reason> !".
class JtagCable;

int OpenCable(JtagCable& cable, int resetOption);
