#pragma once
// The FtdiApi over the real libftdi1, linked dynamically; null when this build has no libftdi1.
#include <memory>
#include <string>

#include "platform/FtdiApi.h"

// Whether this build links libftdi1 (found through pkg-config when it was configured).
bool LibFtdiAvailable();
std::unique_ptr<FtdiApi> MakeLibFtdiApi();
// Why Driver=ftdi cannot be opened in a build without libftdi1.
std::string LibFtdiMissingReason();
