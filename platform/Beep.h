#pragma once
// A beep through the controlling terminal when there is one; never a byte on stdout or stderr.
// The duration is spent either way.
void Beep(int frequencyHz, int durationMs);
