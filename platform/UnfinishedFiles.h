#pragma once
// Files being written that must not outlive a program ended at once by a second stop signal:
// the stop handler removes them before the program ends. The list is lock-free so that a signal
// handler may read it.
#include <cstddef>
#include <string>

inline constexpr size_t kUnfinishedFileSlots = 16;

// One file's place in the list while it is being written.
class UnfinishedFile {
public:
    UnfinishedFile() = default;
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;
    ~UnfinishedFile() { Forget(); }

    // Lists `path` (when every slot is taken, the file is not removed); its storage must stay
    // unchanged until Forget.
    void Remember(const std::string& path);
    // Takes the name off the list; call before its storage changes or goes away.
    void Forget();

private:
    int slot = -1;
};

// The name in a slot, or null. Safe in a signal handler.
const char* UnfinishedFileAt(size_t slot);
// Removes every file in the list, for a program about to end. Safe in a signal handler. On
// Windows a file still open goes when the program's handles close (its creation allows that).
void RemoveUnfinishedFiles();
