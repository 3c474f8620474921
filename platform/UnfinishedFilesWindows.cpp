/*
 * Deletes each listed file by name; the slots stay filled.
 */
#include <windows.h>

#include "platform/UnfinishedFiles.h"

void RemoveUnfinishedFiles() {
    for (size_t i = 0; i < kUnfinishedFileSlots; ++i)
        if (const char* path = UnfinishedFileAt(i)) DeleteFileA(path);
}
