#pragma once
// The JTAG cable over a CMSIS-DAP probe through the DapTransport seam (v2 bulk or v1 HID). At
// open it asks DAP_Info for the packet size and count and whether the probe has JTAG, connects
// JTAG and sets the clock (DAP_SWJ_Clock). Every TCK cycle is queued as TMS and TDI levels and
// sent as DAP_JTAG_Sequence commands, many sequences to a packet and as many packets in flight
// as the probe takes; the answers, read in order, bring the TDO of the captured sequences.
// TRST and SRST are DAP_SWJ_Pins; DAP_Disconnect ends the session. A probe that answers a
// command with an error or a short packet, goes away or stops answering fails the cable.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "cable/QueuedProbeCable.h"
#include "cable/UsbProbeSettings.h"
#include "platform/DapTransport.h"

class DapCable : public QueuedProbeCable {
public:
    // The wait for one answer; none by then means the probe stopped answering.
    static constexpr int kAnswerTimeoutMs = 2000;
    static constexpr size_t kMinPacket = 64;
    static constexpr size_t kMaxPacket = 16384;
    static constexpr int kMaxInFlight = 64;

    DapCable(UsbProbeSettings settings, std::unique_ptr<DapTransport> transport);
    ~DapCable() override;

    int Open(std::string& reason) override;
    void Close() override;
    int64_t ClocksForUs(int64_t us) const override;
    // The emulated device's save of its board's image (a real one keeps nothing).
    int Persist(std::string& reason) override;

    // After Open: what DAP_Info told.
    size_t PacketSize() const { return packetSize; }
    int PacketCount() const { return packetCount; }
    DapTransport* Transport() { return transport.get(); }

private:
    struct Sequence {
        uint64_t first;  // cycle of its first bit
        uint32_t cycles;
        bool capture;
    };
    struct Packet {
        std::vector<Sequence> sequences;
        size_t answerBytes = 0;  // the answer's length
    };

    void Transfer(bool all) override;
    void DriveTrst(bool asserted) override;
    void DriveReset(bool asserted) override;
    void SleepUs(uint64_t us) override;
    void DropPending() override { inFlight.clear(); }
    int OpenProbe(std::string& reason);
    int SetUp(std::string& reason);
    std::string ProbeName() const;
    // One command outside the sequence stream: sent once the stream is drained, its answer read
    // and checked (echo, status, length). 0, or 1 after failing the cable.
    int Command(const std::vector<uint8_t>& request, size_t answerLength, const char* name, bool statusByte,
                std::vector<uint8_t>& answer);
    // Sends DAP_JTAG_Sequence packets of queued cycles: only full ones unless `all`.
    void Send(bool all);
    bool BuildPacket(bool all);
    void ReadAnswer();
    int ReadPacket(std::vector<uint8_t>& answer);
    void Pins(uint8_t value, uint8_t select);

    std::unique_ptr<DapTransport> transport;
    DapProbeInfo probe;
    bool deviceOpen = false;
    bool connected = false;
    size_t packetSize = kMinPacket;
    int packetCount = 1;
    std::deque<Packet> inFlight;
    std::vector<uint8_t> request;
    std::vector<uint8_t> answer;
};
