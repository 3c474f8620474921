/*
 * Builds the two parallel-port back ends unopened; each first touches its port in Open.
 */
#include "platform/PortBackEnds.h"

#include "platform/ParportIo.h"
#include "platform/PpdevIo.h"

std::unique_ptr<PortIo> MakeParallelPortIo(uint16_t base) { return std::make_unique<ParportIo>(base); }

std::unique_ptr<PortIo> MakePpdevPortIo(const std::string& device) {
    return std::make_unique<PpdevIo>(device);
}
