#pragma once
// The GpioApi over the real libgpiod 1.6, linked dynamically; null in a build without it (and
// on Windows, which has no GPIO character device).
#include <memory>
#include <string>

#include "platform/GpioApi.h"

// Whether this build links libgpiod (found through pkg-config when it was configured).
bool LibGpiodAvailable();
std::unique_ptr<GpioApi> MakeLibGpiodApi();
// Why Driver=gpio cannot be opened in this build.
std::string LibGpiodMissingReason();
