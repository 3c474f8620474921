/*
 * Gives parport an InpoutIo, and ppdev a RefusedPortIo that is built normally and hands over its
 * reason only at Open.
 */
#include "platform/PortBackEnds.h"

#include "platform/InpoutIo.h"
#include "platform/RefusedPortIo.h"

std::unique_ptr<PortIo> MakeParallelPortIo(uint16_t base) { return std::make_unique<InpoutIo>(base); }

std::unique_ptr<PortIo> MakePpdevPortIo(const std::string& device) {
    return std::make_unique<RefusedPortIo>(
        "driver ppdev (" + device + ") is the Linux parallel-port device and does not exist on "
        "Windows; use Driver=parport, which goes through the inpout driver");
}
