#pragma once
// Port back end on Linux's parallel-port device (/dev/parportN): claim the port, write the data
// register, read the status register, release the claim and close the descriptor at teardown.
// Works without root for members of the device's group (usually lp).
#include <memory>
#include <string>

#include "platform/PortIo.h"
#include "platform/PpdevSystem.h"

class PpdevIo : public PortIo {
public:
    explicit PpdevIo(std::string device, std::unique_ptr<PpdevSystem> system = MakeRealPpdevSystem());
    ~PpdevIo() override;
    PpdevIo(const PpdevIo&) = delete;
    PpdevIo& operator=(const PpdevIo&) = delete;

    int Open(std::string& reason) override;
    void Close() override;
    void Write(uint16_t address, uint8_t value) override;
    uint8_t Read(uint16_t address) override;
    int Failed() const override { return failed; }

private:
    std::string device;
    std::unique_ptr<PpdevSystem> system;
    int fd = -1;
    bool claimed = false;
    int failed = 0;
};
