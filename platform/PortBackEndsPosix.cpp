#include "platform/PortBackEnds.h"

#include "platform/ParportIo.h"
#include "platform/PpdevIo.h"
#include "platform/RemotePortIo.h"

std::unique_ptr<PortIo> MakeParallelPortIo(uint16_t base) { return std::make_unique<ParportIo>(base); }

std::unique_ptr<PortIo> MakePpdevPortIo(const std::string& device) {
    return std::make_unique<PpdevIo>(device);
}

std::unique_ptr<PortIo> MakeRemotePortIo(const std::string& host, int port) {
    return std::make_unique<RemotePortIo>(host, port);
}
