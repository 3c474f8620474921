#pragma once
// Maps the "Cable" section's Driver to a cable (and a bit-bang cable's port back end): the one
// place that knows every driver, the simulated board's included.
#include <memory>

#include "cable/CableConfig.h"
#include "cable/JtagCable.h"
#include "platform/PortIo.h"

// The cable of the settings' driver, not opened yet.
std::unique_ptr<JtagCable> MakeCable(const CableConfig& config);
// The port back end of a bit-bang driver (parport, ppdev, remote, sim); null for another.
std::unique_ptr<PortIo> MakePortIo(const CableConfig& config);
