#pragma once
// Reads the FCD file at `path` into `config`. Returns 0 when every required item is present and
// usable, 1 after printing the reason of the first that is not. Fields after the failing check
// keep their values.
#include <string>

#include "setup/FlashConfig.h"

int ReadFcdFile(const std::string& path, FlashConfig& config);
