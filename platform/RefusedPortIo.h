#pragma once
// Stands in for a driver that this build or this system lacks: it cannot be opened, gives the
// reason it was made with, and moves nothing.
#include <string>
#include <utility>

#include "platform/PortIo.h"

class RefusedPortIo : public PortIo {
public:
    explicit RefusedPortIo(std::string why) : why(std::move(why)) {}
    int Open(std::string& reason) override {
        reason = why;
        return 1;
    }
    void Write(uint16_t, uint8_t) override {}
    uint8_t Read(uint16_t) override { return 0; }

private:
    std::string why;
};
