#pragma once
// Millisecond pauses of the tool. Every pause is routed through the selected port back end, so a
// simulated board sees it on its clock and a queuing back end flushes before it.
class PortIo;

void PauseMs(int ms);
// Sleeps the host thread; what PortIo::Pause does by default.
void SleepMs(int ms);
// The back end that receives the pauses (null: plain sleeps). The cable sets it when opened.
void SetPausePort(PortIo* port);
PortIo* GetPausePort();
