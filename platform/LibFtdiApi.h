#pragma once
// The FtdiApi over the real libftdi1, linked dynamically; null when this build has no libftdi1.
#include <memory>

#include "platform/FtdiApi.h"

// Whether this build links libftdi1 (found through pkg-config when it was configured).
bool LibFtdiAvailable();
std::unique_ptr<FtdiApi> MakeLibFtdiApi();
