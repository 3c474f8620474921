#pragma once
// Figures of the remote driver against the demo board served over loopback: round trips per
// scan with and without capture, and a 16 KiB read over loopback against the in-process board.
#include <string>

#include "BenchTable.h"

void BenchRemote(BenchTable& table, const std::string& fcdPath, int cells);
