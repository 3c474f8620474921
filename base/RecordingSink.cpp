/*
 * Swaps itself into the console; sinks that nest must go in reverse order.
 */
#include "base/RecordingSink.h"

#include <utility>

#include "base/Console.h"

RecordingSink::RecordingSink() : previous(SetConsoleSink(this)) {}

RecordingSink::~RecordingSink() { SetConsoleSink(previous); }

std::string RecordingSink::Take() { return std::exchange(text_, std::string()); }
