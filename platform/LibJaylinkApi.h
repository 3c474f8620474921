#pragma once
// The JaylinkApi over the real libjaylink, linked dynamically; null when this build has none.
#include <memory>
#include <string>

#include "platform/JaylinkApi.h"

// Whether this build links libjaylink (found through pkg-config when it was configured).
bool LibJaylinkAvailable();
std::unique_ptr<JaylinkApi> MakeLibJaylinkApi();
// Why Driver=jlink cannot be opened in a build without libjaylink.
std::string LibJaylinkMissingReason();
