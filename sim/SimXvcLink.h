#pragma once
// The byte link of Driver=xvc-sim: the XVC server of bsrflash-sim in the same process, on the
// simulated board the FCD file describes (built at Open, saved with its log at Close, the log
// then ending with the session's "xvc client:" line). Requests are answered as they are sent;
// the tool's pauses move the board's clock on.
#include <memory>
#include <string>
#include <vector>

#include "cable/CableConfig.h"
#include "platform/ByteLink.h"
#include "sim/SimPortIo.h"
#include "sim/XvcProtocol.h"

class SimXvcLink : public ByteLink {
public:
    explicit SimXvcLink(CableConfig config);
    ~SimXvcLink() override { Close(); }

    int Open(std::string& reason) override;
    void Close() override;
    Status Send(std::span<const uint8_t> bytes, int timeoutMs, std::string& error) override;
    Status Receive(std::span<uint8_t> into, size_t& got, Deadline deadline, std::string& error) override;
    void Sleep(int ms) override;
    int Persist(std::string& reason) override;
    std::string Where() const override { return "xvc-sim"; }

    SimBoard* Board() { return board ? board->Board() : nullptr; }

private:
    CableConfig config;
    std::unique_ptr<SimPortIo> board;
    std::unique_ptr<XvcProtocol> protocol;
    std::string answers;
    size_t answersHead = 0;
    std::string logPath;
};
