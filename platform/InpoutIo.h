#pragma once
// Port back end on Windows: the parallel port through the inpout driver DLL that Windows
// parallel-port tools use (inpoutx64.dll in a 64-bit program, inpout32.dll in a 32-bit one),
// loaded when the port is opened. The data register is at the base address, status at base + 1,
// control at base + 2. The DLL installs its kernel driver on first use, which needs
// administrator rights once.
#include <cstdint>
#include <string>

#include "platform/PortIo.h"

class InpoutIo : public PortIo {
public:
    explicit InpoutIo(uint16_t base);
    ~InpoutIo() override;
    InpoutIo(const InpoutIo&) = delete;
    InpoutIo& operator=(const InpoutIo&) = delete;

    int Open(std::string& reason) override;
    void Close() override;
    void Write(uint16_t address, uint8_t value) override;
    uint8_t Read(uint16_t address) override;

    // The DLL this build loads.
    static const char* LibraryName();
    static constexpr unsigned long kPortCount = 3;

private:
    uint16_t base;
    void* library = nullptr;  // the DLL's module handle
    void* out32 = nullptr;    // its exports
    void* inp32 = nullptr;
};
