#pragma once
// Prints the usage text: the commands and the options.
void PrintUsage();
