#pragma once
// A BSDL device of the matrix's own, in the style of Lattice's MachXO3 parts: every I/O a
// BIDIR cell with a control cell of its own (1 disables the driver), and port names that end in
// a letter and share their numbers between banks (PT10A, PT10B, PB10A, ...).
#include <string>

// The file's text.
std::string LetterPortsBsdl();
