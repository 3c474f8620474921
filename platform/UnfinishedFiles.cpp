/*
 * Holds pointers to callers' path strings in a fixed table, where an object takes the first empty
 * slot and later clears it.
 */
#include "platform/UnfinishedFiles.h"

#include <atomic>

namespace {

std::atomic<const char*> slots[kUnfinishedFileSlots];
static_assert(std::atomic<const char*>::is_always_lock_free);

}  // namespace

void UnfinishedFile::Remember(const std::string& path) {
    Forget();
    for (size_t i = 0; i < kUnfinishedFileSlots; ++i) {
        const char* expected = nullptr;
        // Only a null slot is claimed, so two threads never share one.
        if (slots[i].compare_exchange_strong(expected, path.c_str())) {
            slot = static_cast<int>(i);
            return;
        }
    }
}

void UnfinishedFile::Forget() {
    if (slot >= 0) slots[slot].store(nullptr);
    slot = -1;
}

const char* UnfinishedFileAt(size_t slot) { return slot < kUnfinishedFileSlots ? slots[slot].load() : nullptr; }
