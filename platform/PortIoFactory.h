#pragma once
// Maps the "Cable" section's Driver to a port back end: the one place that knows them all.
#include <memory>

#include "platform/PortIo.h"
#include "setup/CableConfig.h"

std::unique_ptr<PortIo> MakePortIo(const CableConfig& config);
