#pragma once
// The parallel-port back ends as this system has them: Driver=parport is direct port I/O on
// Linux and the inpout driver DLL on Windows; Driver=ppdev exists on Linux only. A driver the
// system lacks gives a back end that refuses to open and says why.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/PortIo.h"

std::unique_ptr<PortIo> MakeParallelPortIo(uint16_t base);
std::unique_ptr<PortIo> MakePpdevPortIo(const std::string& device);
// The remote_bitbang client of the server at host:port.
std::unique_ptr<PortIo> MakeRemotePortIo(const std::string& host, int port);
