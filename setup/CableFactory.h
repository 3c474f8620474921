#pragma once
// Maps the "Cable" section's Driver to a port back end: the one place that knows every driver,
// the simulated board's included.
#include <memory>

#include "cable/CableConfig.h"
#include "platform/PortIo.h"

std::unique_ptr<PortIo> MakePortIo(const CableConfig& config);
