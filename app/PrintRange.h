#pragma once
// Prints the range report of the command: start, end and length from `runOptions`, each as
// unsigned 32-bit decimal and upper-case hexadecimal.
void PrintRange();
