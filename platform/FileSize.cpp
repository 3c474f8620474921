/*
 * Answers size queries by passing them unchanged to SizeOfOpenFile.
 */
#include "platform/FileSize.h"

#include "platform/Files.h"

int64_t GetFileSize(std::FILE* file) { return SizeOfOpenFile(file); }
