#pragma once
// Files being written that must not outlive a program ended at once by a second stop signal:
// the stop handler removes them before the program ends. The list is lock-free so that a signal
// handler may read it; a name must stay valid and unchanged until it is forgotten.
#include <cstddef>

inline constexpr size_t kUnfinishedFileSlots = 16;

// Returns the slot holding `path`, or -1 when every slot is taken (the file is then not removed).
int RememberUnfinishedFile(const char* path);
// Frees the slot (-1: nothing). Call before the name's storage changes or goes away.
void ForgetUnfinishedFile(int slot);
// The name in a slot, or null. Safe in a signal handler.
const char* UnfinishedFileAt(size_t slot);
// Removes every file in the list, for a program about to end. Safe in a signal handler. On
// Windows a file still open goes when the program's handles close (its creation allows that).
void RemoveUnfinishedFiles();
