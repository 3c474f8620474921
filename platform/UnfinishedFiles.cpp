#include "platform/UnfinishedFiles.h"

#include <atomic>

namespace {

std::atomic<const char*> slots[kUnfinishedFileSlots];
static_assert(std::atomic<const char*>::is_always_lock_free);

}  // namespace

int RememberUnfinishedFile(const char* path) {
    for (size_t i = 0; i < kUnfinishedFileSlots; ++i) {
        const char* expected = nullptr;
        if (slots[i].compare_exchange_strong(expected, path)) return static_cast<int>(i);
    }
    return -1;
}

void ForgetUnfinishedFile(int slot) {
    if (slot >= 0 && static_cast<size_t>(slot) < kUnfinishedFileSlots) slots[slot].store(nullptr);
}

const char* UnfinishedFileAt(size_t slot) { return slot < kUnfinishedFileSlots ? slots[slot].load() : nullptr; }
