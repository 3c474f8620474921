/*
 * Drives a short run of I/O ports directly once the kernel has granted them. Open checks the range
 * before it asks for it, and granted records the success. Write, Read and Close all test granted
 * first, so no port is touched without a grant. The calls go through the ParportSystem that the
 * object owns, the real one if none was passed in.
 */
#include "platform/ParportIo.h"

#include <cerrno>
#include <cstring>

#include "platform/CablePortAddress.h"
#include "platform/PortRange.h"

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
#define BSRFLASH_HAVE_PORT_IO 1
#else
#define BSRFLASH_HAVE_PORT_IO 0
#endif

namespace {
class RealParportSystem : public ParportSystem {
public:
#if BSRFLASH_HAVE_PORT_IO
    int Ioperm(unsigned long from, unsigned long count, int on) override {
        // ioperm grants the ports to the calling thread, so Write and Read belong on the thread
        // that ran Open.
        return ::ioperm(from, count, on);
    }
    void Outb(unsigned char value, unsigned short port) override { ::outb(value, port); }
    unsigned char Inb(unsigned short port) override { return ::inb(port); }
#else
    int Ioperm(unsigned long, unsigned long, int) override {
        errno = ENOSYS;
        return -1;
    }
    void Outb(unsigned char, unsigned short) override {}
    unsigned char Inb(unsigned short) override { return 0; }
#endif
};
}  // namespace

std::unique_ptr<ParportSystem> MakeRealParportSystem() { return std::make_unique<RealParportSystem>(); }

ParportIo::ParportIo(uint16_t portBase, std::unique_ptr<ParportSystem> sys)
    : base(portBase), system(std::move(sys)) {
    if (system == nullptr) system = MakeRealParportSystem();
}

// The qualified call spells out that this class's Close runs, as virtual dispatch goes no further
// down in a destructor.
ParportIo::~ParportIo() { ParportIo::Close(); }

int ParportIo::Open(std::string& reason) {
    Close();
    // Never a port outside the I/O space or one of the system board's own.
    reason = PortRangeProblem(base, kPortCount);
    if (!reason.empty()) return 1;
    const std::string range = PortRangeText(base, kPortCount);
    if (system->Ioperm(base, kPortCount, 1) != 0) {
        // Saved at once, because building the message may change errno.
        const int err = errno;
        if (err == ENOSYS)
            reason = "direct access to the I/O ports " + range +
                     " is not available on this machine (" + std::strerror(err) +
                     "); use Driver=ppdev";
        else
            reason = "no access to the I/O ports " + range + " (" + std::strerror(err) +
                     "); run as root, or use Driver=ppdev";
        return 1;
    }
    granted = true;
    return 0;
}

void ParportIo::Close() {
    if (!granted) return;
    system->Ioperm(base, kPortCount, 0);
    granted = false;
}

void ParportIo::Write(uint16_t address, uint8_t value) {
    const int offset = CablePortOffset(address);
    // The status register is an input, so a write to it is dropped like one outside the cable's
    // ports.
    if (!granted || offset < 0 || offset == kPortStatusOffset) return;
    system->Outb(value, static_cast<unsigned short>(base + offset));
}

uint8_t ParportIo::Read(uint16_t address) {
    const int offset = CablePortOffset(address);
    if (!granted || offset < 0) return 0;
    return system->Inb(static_cast<unsigned short>(base + offset));
}
