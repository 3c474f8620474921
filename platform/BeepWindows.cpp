#include "platform/Beep.h"

#include <windows.h>

#include <chrono>

#include "platform/Pause.h"

void Beep(int frequencyHz, int durationMs) {
    const auto start = std::chrono::steady_clock::now();
    // Windows takes 37..32767 Hz; a call it refuses, or one that returns early (no sound
    // device), still spends the duration.
    const DWORD frequency = static_cast<DWORD>(frequencyHz < 37 ? 37 : frequencyHz > 32767 ? 32767 : frequencyHz);
    if (durationMs > 0) ::Beep(frequency, static_cast<DWORD>(durationMs));
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    if (spent < durationMs) SleepMs(static_cast<int>(durationMs - spent));
}
