#include "platform/Pause.h"

#include <chrono>
#include <thread>

#include "platform/PortIo.h"

namespace {
PortIo* pausePort = nullptr;
}

void SleepMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void PortIo::Pause(int ms) { SleepMs(ms); }

void PauseMs(int ms) {
    if (pausePort != nullptr)
        pausePort->Pause(ms);
    else
        SleepMs(ms);
}

void SetPausePort(PortIo* port) { pausePort = port; }
PortIo* GetPausePort() { return pausePort; }
