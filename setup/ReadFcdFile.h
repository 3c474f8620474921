#pragma once
// Reads the FCD file at `path` into `config`. Returns 0 when every required item is present and
// usable, 1 after printing the reason of the first that is not. Fields after the failing check
// keep their values.
#include <string>

#include "setup/FlashConfig.h"

int ReadFcdFile(const std::string& path, FlashConfig& config);

// The two halves of ReadFcdFile, in its order: the section Chain (the BSDL path and the chain's
// layout), then everything after it (Flash, the programming keys, Cable). Each returns 0, or 1
// after the reason. A caller may use the chain's half while the rest is still unusable.
int ReadFcdChain(const std::string& path, FlashConfig& config);
int ReadFcdRest(const std::string& path, FlashConfig& config);
