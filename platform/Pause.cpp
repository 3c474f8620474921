/*
 * Sends each pause to the port in pausePort, which is borrowed and not owned, or sleeps when none
 * is set.
 */
#include "platform/Pause.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#include <thread>
#endif

#include "platform/PortIo.h"

namespace {
PortIo* pausePort = nullptr;
}

void SleepMs(int ms) {
    if (ms <= 0) return;
#ifdef _WIN32
    Sleep(static_cast<DWORD>(ms));
#else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
#endif
}

// Calls SleepMs because PauseMs would come back here without end.
void PortIo::Pause(int ms) { SleepMs(ms); }

void PauseMs(int ms) {
    if (pausePort != nullptr)
        pausePort->Pause(ms);
    else
        SleepMs(ms);
}

void SetPausePort(PortIo* port) { pausePort = port; }
PortIo* GetPausePort() { return pausePort; }
