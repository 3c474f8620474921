#pragma once
// Port back end that drives a board in another process over TCP with the remote_bitbang
// protocol (one ASCII byte per request; the server answers only reads):
//   '0'..'7'        pins: '0' + 4*TCK + 2*TMS + TDI
//   'r' 's' 't' 'u' reset lines: 'r' + 2*TRST + SRST, 1 meaning asserted
//   'R'             read TDO; the answer is '0' or '1'
//   'b'             LED off; sent during long pauses to keep the session alive
//   'Q'             the client leaves
// Writes to the data register become pin requests (and reset requests when TRST changes);
// status reads become 'R'. Requests are held and sent in batches; queued reads are answered
// together at Sync(), so a captured scan costs one round trip and a scan without capture none.
// A refused connection fails Open; a peer that closes, stops answering or answers nonsense
// makes the back end fail for good (Failed() stays non-zero) after one message.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/PortIo.h"
#include "platform/TcpSocket.h"

class RemotePortIo : public PortIo {
public:
    static constexpr int kDefaultTimeoutMs = 5000;

    RemotePortIo(std::string host, int port, int timeoutMs = kDefaultTimeoutMs);
    ~RemotePortIo() override;
    RemotePortIo(const RemotePortIo&) = delete;
    RemotePortIo& operator=(const RemotePortIo&) = delete;

    int Open(std::string& reason) override;
    // Sends what is held, waits for every answer still owed, says goodbye ('Q') and waits for
    // the server to close its side, so that nothing sent is lost to a reset connection.
    void Close() override;
    void Write(uint16_t address, uint8_t value) override;
    uint8_t Read(uint16_t address) override;
    void ReadLater(uint16_t address, uint8_t* target) override;
    void Transfer(std::span<const PortOp> accesses) override;
    // With queued reads that have a target: sends what is held and waits for their answers
    // (one round trip). Without: confirms that the server has taken every request sent so far
    // (the end of a command; a status read marks the end when needed). Non-zero once failed.
    int Sync() override;
    uint64_t ReadsQueued() const override { return readsQueued; }
    // Sends what is held and waits for the answers up to read `count` only (one round trip when
    // they have not all arrived yet).
    int SyncReads(uint64_t count) override;
    bool SyncsInPart() const override { return true; }
    // Confirms everything sent, then sleeps: a server that measures pauses by its idle time
    // sees the whole pause, after everything the tool did before it. A pause longer than
    // kKeepAliveMs sends a 'b' (LED off) every kKeepAliveMs, so that the session stays alive.
    void Pause(int ms) override;
    static constexpr int kKeepAliveMs = 1000;
    int Failed() const override { return failed ? 1 : 0; }
    bool QueuesReads() const override { return true; }

    // Longest wait for the server to take or answer anything before the back end fails.
    void SetTimeoutMs(int ms) { timeoutMs = ms; }
    // Syncs that had to wait for answers (each one round trip; pauses not counted), and
    // request bytes sent.
    uint64_t RoundTrips() const { return roundTrips; }
    uint64_t BytesSent() const { return bytesSent; }
    // Wall time spent in the tool's pauses (the sleep, without the confirmation before it).
    double PauseSeconds() const { return pauseSeconds; }

    // The request bytes for one data-register write, given the value written before it
    // (`previous` < 0: none yet). A write that changes only TRST is one reset request; one that
    // changes TRST and other lines is the reset request followed by the pin request.
    static std::string EncodeDataWrite(int previous, uint8_t value);

private:
    // Write and ReadLater once the socket is known to be open and the back end sound.
    void AddWrite(uint16_t address, uint8_t value);
    void AddRead(uint16_t address, uint8_t* target);
    void Fail(const std::string& reason);
    // Sends all held bytes, taking in answers meanwhile so that neither side's buffers fill.
    bool Flush();
    using Deadline = std::chrono::steady_clock::time_point;
    // The end of a wait for answers that begins now: the time-out holds for the whole answer of
    // a round trip, so a server that dribbles its bytes cannot stretch it.
    Deadline AnswerDeadline() const;
    // Reads what has arrived; when `wait` is set, waits for it until `deadline`. False on failure.
    bool Receive(bool wait, Deadline deadline);
    bool TakeAnswers(const char* bytes, size_t count);
    // Waits until no queued read with a target is still unanswered.
    bool AwaitTargets();
    // Sends what is held and waits until every request sent has been handled by the server.
    void Confirm();

    std::string host;
    int port;
    int timeoutMs;
    TcpSocket socket;
    bool failed = false;
    int lastData = -1;        // last value written to the data register
    bool unconfirmed = false;  // requests sent or held after the last awaited answer
    std::string out;          // requests not yet sent
    // Reads sent or held, oldest first: where each answer goes (null: dropped). Answered entries
    // are those before `answered`; the list is emptied whenever every read is answered.
    std::vector<uint8_t*> pending;
    size_t answered = 0;
    size_t targetsPending = 0;  // unanswered entries of `pending` with a target
    uint64_t readsQueued = 0;    // reads queued since Open, and answers taken since Open
    uint64_t readsAnswered = 0;
    bool Owed() const { return answered < pending.size(); }
    void ClearPending();
    uint64_t roundTrips = 0;
    uint64_t bytesSent = 0;
    double pauseSeconds = 0;
};
