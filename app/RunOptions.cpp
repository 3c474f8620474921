/*
 * Provides the storage for the option values, which start at the struct's defaults.
 */
#include "app/RunOptions.h"

RunOptions runOptions;
