#pragma once
// Port back end with direct I/O port access on x86 Linux (ioperm/outb/inb) at a base address,
// default 0x378: data register at base, status at base + 1, control at base + 2. Needs root.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ParportSystem.h"
#include "platform/PortIo.h"

class ParportIo : public PortIo {
public:
    explicit ParportIo(uint16_t base, std::unique_ptr<ParportSystem> system = MakeRealParportSystem());
    ~ParportIo() override;
    ParportIo(const ParportIo&) = delete;
    ParportIo& operator=(const ParportIo&) = delete;

    int Open(std::string& reason) override;
    void Close() override;
    void Write(uint16_t address, uint8_t value) override;
    uint8_t Read(uint16_t address) override;

    static constexpr unsigned long kPortCount = 3;

private:
    uint16_t base;
    std::unique_ptr<ParportSystem> system;
    bool granted = false;
};
