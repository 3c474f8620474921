/*
 * Turns port accesses into ioctl calls on a ppdev descriptor. Open opens the device and claims the
 * port, and only then do Write and Read pass anything on; Close undoes both steps in reverse
 * order. A register access that fails sets failed, which stays set through Close until the next
 * Open, while a failed Open is told by its return value alone.
 */
#include "platform/PpdevIo.h"

#include <fcntl.h>
#include <sys/ioctl.h>
// After sys/ioctl.h, whose macros it uses.
#include <linux/ppdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/CablePortAddress.h"

namespace {
class RealPpdevSystem : public PpdevSystem {
public:
    int Open(const char* path, int flags) override { return ::open(path, flags); }
    int Ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
    int Close(int fd) override { return ::close(fd); }
};
}  // namespace

std::unique_ptr<PpdevSystem> MakeRealPpdevSystem() { return std::make_unique<RealPpdevSystem>(); }

PpdevIo::PpdevIo(std::string deviceNode, std::unique_ptr<PpdevSystem> sys)
    : device(std::move(deviceNode)), system(std::move(sys)) {
    if (system == nullptr) system = MakeRealPpdevSystem();
}

PpdevIo::~PpdevIo() { PpdevIo::Close(); }

int PpdevIo::Open(std::string& reason) {
    Close();
    failed = 0;
    fd = system->Open(device.c_str(), O_RDWR);
    if (fd < 0) {
        // Kept before the string work below, which may change errno.
        const int err = errno;
        reason = "cannot open the parallel port device " + device + " (" + std::strerror(err) +
                 "); check that it exists and that you may use it (group lp), or use Driver=parport as root";
        fd = -1;
        return 1;
    }
    if (system->Ioctl(fd, PPCLAIM, nullptr) != 0) {
        const int err = errno;
        reason = "cannot claim the parallel port " + device + " (" + std::strerror(err) +
                 "); another program or driver may hold it";
        // claimed is still false here, so the descriptor is closed without a release.
        system->Close(fd);
        fd = -1;
        return 1;
    }
    claimed = true;
    return 0;
}

void PpdevIo::Close() {
    if (fd < 0) return;
    // The release needs the open descriptor, so it comes before the close.
    if (claimed) system->Ioctl(fd, PPRELEASE, nullptr);
    claimed = false;
    system->Close(fd);
    fd = -1;
}

void PpdevIo::Write(uint16_t address, uint8_t value) {
    if (!claimed) return;
    unsigned long request = 0;
    switch (CablePortOffset(address)) {
        case kPortDataOffset: request = PPWDATA; break;
        case kPortControlOffset: request = PPWCONTROL; break;
        default: return;  // the status register cannot be written
    }
    unsigned char byte = value;
    // The port stays claimed after a failure and later accesses are still tried; the caller learns
    // of it from Failed.
    if (system->Ioctl(fd, request, &byte) != 0) failed = 1;
}

uint8_t PpdevIo::Read(uint16_t address) {
    if (!claimed) return 0;
    unsigned long request = 0;
    switch (CablePortOffset(address)) {
        case kPortDataOffset: request = PPRDATA; break;
        case kPortStatusOffset: request = PPRSTATUS; break;
        case kPortControlOffset: request = PPRCONTROL; break;
        default: return 0;
    }
    unsigned char byte = 0;
    if (system->Ioctl(fd, request, &byte) != 0) {
        // The 0 returned here looks like a real reading; only Failed tells them apart.
        failed = 1;
        return 0;
    }
    return byte;
}
