#include "platform/PortBackEnds.h"

#include "platform/RemotePortIo.h"

// The remote cable is the same on every system; the parallel-port ones are in
// PortBackEndsPosix.cpp and PortBackEndsWindows.cpp.
std::unique_ptr<PortIo> MakeRemotePortIo(const std::string& host, int port) {
    return std::make_unique<RemotePortIo>(host, port);
}
