/*
 * Holds the stop flag; nothing clears it, and the exchange lets just one caller see false.
 */
#include "platform/StopSignals.h"

namespace {

std::atomic<bool> stopFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

const std::atomic<bool>& StopFlag() { return stopFlag; }

bool StopRequested() { return stopFlag.load(); }

bool RaiseStopFlag() { return stopFlag.exchange(true); }
