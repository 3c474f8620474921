#pragma once
// The JTAG cable of a Xilinx Virtual Cable server (XVC 1.0) over a byte link (TCP, or the
// emulated server in the same process): getinfo: tells the longest vector the server takes,
// settck: sets the clock, and every TCK cycle the walks ask for goes into shift: vectors of TMS
// and TDI bits that fill up to that length. Vectors are sent as they fill, without waiting for
// their answers (the server answers them in order), so a walk waits only when it needs a
// capture; captured TDO bits are taken from the answers in order. Every answer has to come
// within the time-out; a server that closes, stalls or answers nonsense fails the cable for
// good (later calls do nothing, Flush reports it) after one message naming the server.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "cable/JtagCable.h"
#include "cable/XvcSettings.h"
#include "cable/XvcStats.h"
#include "platform/ByteLink.h"

class XvcCable : public JtagCable {
public:
    static constexpr int kDefaultTimeoutMs = 5000;
    // The longest vector this cable sends, whatever the server offers (TMS and TDI each).
    static constexpr uint32_t kMaxVectorBytes = 64 * 1024;
    // Captured scans a walk queues per flush; a walk keeps a second window queued meanwhile.
    static constexpr int kCaptureWindow = 256;
    // A long pause is cut into slices with a settck: between them, so that the server keeps the
    // session.
    static constexpr int kKeepAliveMs = 1000;

    XvcCable(XvcSettings settings, std::unique_ptr<ByteLink> link);
    ~XvcCable() override;

    int Open(std::string& reason) override;
    void Close() override;
    void ClockTms(uint32_t tmsBits, int count, bool tdi) override;
    void Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast) override;
    void Idle(int count) override;
    int64_t ClocksForUs(int64_t us) const override;
    // XVC carries no TRST and no board reset line.
    void PulseTrst() override {}
    void Release() override;
    void ResetControl(int, bool) override {}
    void Pause(int ms) override;
    int Flush() override;
    int Failed() const override { return failed ? 1 : 0; }
    int Persist(std::string& reason) override;
    int CaptureWindow() const override { return kCaptureWindow; }
    bool DeliversInPart() const override { return true; }
    int DeliverOldest(int count) override;

    // Longest wait for one answer (or for the server to take a request).
    void SetTimeoutMs(int ms) { timeoutMs = ms; }
    // After Open: the vector length in use (bytes), the server's TCK period in ns.
    uint32_t VectorBytes() const { return vectorBytes; }
    uint32_t PeriodNs() const { return periodNs; }
    const XvcStats& Stats() const { return stats; }
    // The failure's reason (empty while none).
    const std::string& FailureReason() const { return failure; }

private:
    struct Capture {
        uint8_t* dest;
        uint32_t count;
        uint64_t firstBit;  // its first TDO bit's place in the stream of every bit sent
    };
    struct Owed {
        uint64_t firstBit;
        uint32_t bits;
    };
    std::string Server() const;
    bool Usable() const { return opened && !failed; }
    void AddBit(bool tms, bool tdi) {
        if (bits == vectorBits) SendVector();
        const uint8_t mask = static_cast<uint8_t>(1u << (bits % 8));
        if (tms) tmsVector[bits / 8] |= mask;
        if (tdi) tdiVector[bits / 8] |= mask;
        ++bits;
    }
    // Sends the vector gathered as one shift:, and takes the answers that have arrived.
    void SendVector();
    bool SendBytes(const uint8_t* data, size_t size);
    // Receives until every TDO bit before `endBit` has come (a vector sent first when it holds
    // them).
    bool AwaitBits(uint64_t endBit);
    // Takes answer bytes; `wait`: waits for at least one until `deadline`.
    bool ReceiveAnswers(bool wait, ByteLink::Deadline deadline);
    void TakeAnswerBytes(const uint8_t* data, size_t size);
    void DeliverVector(const Owed& vector, const uint8_t* tdo);
    // A request with an answer of known length (settck:), or ended by a line break (getinfo:),
    // during Open or as a keep-alive. False with `failure` set.
    bool Exchange(const std::string& request, size_t answerBytes, bool toLineBreak, std::string& answer);
    void Fail(const std::string& reason);

    XvcSettings settings;
    std::unique_ptr<ByteLink> link;
    int timeoutMs = kDefaultTimeoutMs;
    bool opened = false;
    bool opening = false;  // failures during Open are its reason, not a message
    bool failed = false;
    std::string failure;
    uint32_t vectorBytes = 0;
    uint32_t vectorBits = 0;
    uint32_t periodNs = 0;

    // The vector being gathered.
    std::vector<uint8_t> tmsVector;
    std::vector<uint8_t> tdiVector;
    uint32_t bits = 0;
    uint64_t sentBits = 0;  // bits of every vector sent
    std::vector<uint8_t> request;
    // Vectors sent whose answers are owed, oldest first, and the bytes of the front one so far.
    std::deque<Owed> owed;
    std::vector<uint8_t> answer;
    size_t answerFill = 0;
    std::deque<Capture> captures;
    std::vector<uint8_t> receiveBuffer;
    XvcStats stats;
};
