#include "platform/FileSize.h"

#include <sys/types.h>

int64_t GetFileSize(std::FILE* file) {
    const off_t position = ftello(file);
    if (position < 0) return -1;
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(file);
    if (fseeko(file, position, SEEK_SET) != 0) return -1;
    return size < 0 ? -1 : static_cast<int64_t>(size);
}
