// The remote driver against servers on loopback: the board sees what a local port would have
// carried, scans cost the round trips they should, and a lost or confused server fails the
// back end with a message instead of hanging it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHelpers.h"
#include "support/BitBangRig.h"
#include "platform/Pause.h"
#include "platform/RemotePortIo.h"

namespace {

constexpr int kCells = 40;

struct ScanResults {
    uint32_t ir = 0;
    std::array<int, kCells> capture{};
    uint32_t id = 0;
    bool operator==(const ScanResults&) const = default;
};

// The cable's whole repertoire once, as a device check and a flash operation use it.
ScanResults RunSequence(BitBangRig& jtag) {
    ScanResults r;
    std::array<int, kCells> drive{};
    for (int i = 0; i < kCells; ++i) drive[i] = (i * 7 + 3) % 5 == 0 ? 2 : (i % 3 == 0);
    jtag.PulseTrst();
    jtag.ResetTap();
    r.ir = jtag.ScanIr(8, 0xA5);
    jtag.ScanDr(kCells, drive.data(), r.capture.data());
    jtag.ScanDr(kCells, drive.data(), nullptr);
    r.id = jtag.ReadIdCode(32);
    jtag.Release();
    return r;
}

class RemoteLinkTest : public ::testing::Test {
protected:
    void TearDown() override { SetPausePort(nullptr); }
    // Runs the sequence on a local EchoBoard; returns its events.
    std::vector<std::string> RunLocal(ScanResults& results) {
        BitBangRig jtag;
        auto board = std::make_unique<EchoBoard>();
        EchoBoard* seen = board.get();
        jtag.SetPortIo(std::move(board));
        EXPECT_EQ(jtag.Open(0), 0);
        results = RunSequence(jtag);
        std::vector<std::string> events = seen->events;
        jtag.Close();
        return events;
    }
    // Gives `jtag` a remote back end for a server on loopback `port`; returns the back end.
    static RemotePortIo* UseRemote(BitBangRig& jtag, int port, int timeoutMs = RemotePortIo::kDefaultTimeoutMs) {
        auto owned = std::make_unique<RemotePortIo>("127.0.0.1", port, timeoutMs);
        RemotePortIo* remote = owned.get();
        jtag.SetPortIo(std::move(owned));
        return remote;
    }
};

TEST_F(RemoteLinkTest, BoardSeesTheSameTapEventsAndTheScansTheSameBits) {
    testing::internal::CaptureStdout();
    ScanResults local;
    const std::vector<std::string> localEvents = RunLocal(local);

    EchoServer server;
    BitBangRig jtag;
    RemotePortIo* remote = UseRemote(jtag, server.Port());
    ASSERT_EQ(jtag.Open(0), 0);
    const ScanResults viaRemote = RunSequence(jtag);
    EXPECT_EQ(remote->Failed(), 0);
    jtag.Close();  // must deliver the release before the connection goes
    server.Join();
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();

    ASSERT_EQ(server.Boards().size(), 1u);
    const EchoBoard& board = server.Boards()[0];
    EXPECT_EQ(viaRemote, local);
    EXPECT_EQ(TapEvents(board.events), TapEvents(localEvents));
    EXPECT_EQ(board.foreignAccesses, 0);
    // Every pause of the tool reaches the board where it was made, at least as long. Extra
    // idle time elsewhere is allowed (a busy host), missing pause time is not.
    size_t at = 0;
    for (size_t i = 0; i < localEvents.size(); ++i) {
        if (localEvents[i][0] != 'P') continue;
        const int wanted = std::stoi(localEvents[i].substr(1));
        const size_t before = TapEvents({localEvents.begin(), localEvents.begin() + i}).size();
        int got = 0;
        size_t tapSeen = 0;
        for (at = 0; at < board.events.size() && tapSeen <= before; ++at) {
            if (board.events[at][0] == 'P') {
                if (tapSeen == before) got += std::stoi(board.events[at].substr(1));
            } else {
                ++tapSeen;
            }
        }
        EXPECT_GE(got, wanted) << "pause before TAP event " << before;
    }
}

TEST_F(RemoteLinkTest, CapturedScanIsOneRoundTripAndAScanWithoutCaptureNone) {
    EchoServer server;
    BitBangRig jtag;
    RemotePortIo* remote = UseRemote(jtag, server.Port());
    testing::internal::CaptureStdout();
    ASSERT_EQ(jtag.Open(0), 0);
    jtag.PulseTrst();
    jtag.ResetTap();
    std::vector<int> drive(300, 1), capture(300, -1);
    struct Step {
        const char* name;
        std::function<void()> run;
        uint64_t roundTrips;
    } steps[] = {
        {"ScanDr with capture", [&] { jtag.ScanDr(300, drive.data(), capture.data()); }, 1},
        {"ScanDr without capture", [&] { jtag.ScanDr(300, drive.data(), nullptr); }, 0},
        {"ten scans without capture", [&] { for (int i = 0; i < 10; ++i) jtag.ScanDr(300, drive.data(), nullptr); }, 0},
        {"ScanIr", [&] { jtag.ScanIr(6, 0x3F); }, 1},
        {"ReadIdCode", [&] { jtag.ReadIdCode(32); }, 1},
        {"Release", [&] { jtag.Release(); }, 0},
    };
    for (const Step& step : steps) {
        const uint64_t before = remote->RoundTrips();
        step.run();
        EXPECT_EQ(remote->RoundTrips() - before, step.roundTrips) << step.name;
    }
    EXPECT_EQ(remote->Failed(), 0);
    jtag.Close();
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    // The bits shifted in by the first scan came back one cell late through the bypass bit.
    for (int i = 1; i < 300; ++i) ASSERT_EQ(capture[i], 1) << i;
}

// A batch of accesses handed over at once reaches the board as the same accesses made one by
// one, with the same answers: TRST changes within the batch, reads with and without a target,
// and accesses to other registers (the data register read back, the control register ignored).
TEST_F(RemoteLinkTest, BatchOfAccessesActsAsTheAccessesOneByOne) {
    std::vector<uint8_t> levels(8, 0xEE);
    std::vector<PortOp> batch;
    uint8_t* next = levels.data();
    for (int i = 0; i < 40; ++i) {
        const uint8_t v = static_cast<uint8_t>(((i % 7) == 3 ? 0x00 : 0x04) | ((i % 3) == 0 ? 0x40 : 0) | ((i % 5) == 1 ? 0x02 : 0));
        batch.push_back({0x378, v, false, nullptr});
        batch.push_back({0x378, static_cast<uint8_t>(v | 0x01), false, nullptr});
        if (i % 6 == 2) batch.push_back({0x379, 0, true, next < levels.data() + 6 ? next++ : nullptr});
        if (i == 17) batch.push_back({0x37A, 0x0C, false, nullptr});
        if (i == 23) batch.push_back({0x378, 0, true, next++});
    }
    batch.push_back({0x379, 0, true, next++});
    std::vector<uint8_t> singleLevels = levels;

    EchoServer server(2);
    for (int client = 0; client < 2; ++client) {
        RemotePortIo remote("127.0.0.1", server.Port());
        std::string reason;
        ASSERT_EQ(remote.Open(reason), 0) << reason;
        if (client == 1) {
            remote.Transfer(batch);
        } else {
            // The same accesses, with the targets moved to this client's copy of the levels.
            for (const PortOp& access : batch) {
                uint8_t* target = access.target != nullptr ? singleLevels.data() + (access.target - levels.data()) : nullptr;
                if (access.read)
                    remote.ReadLater(access.address, target);
                else
                    remote.Write(access.address, access.value);
            }
        }
        EXPECT_EQ(remote.Sync(), 0);
        EXPECT_EQ(remote.ReadsQueued(), 8u);  // the read of the data register is answered locally
        remote.Close();
    }
    server.Join();
    ASSERT_EQ(server.Boards().size(), 2u);
    // Idle time the server saw (a busy host) shows as pauses; the accesses themselves must match.
    EXPECT_EQ(TapEvents(server.Boards()[1].events), TapEvents(server.Boards()[0].events));
    EXPECT_GT(TapEvents(server.Boards()[0].events).size(), 40u);
    EXPECT_EQ(levels, singleLevels);
    // Seven targets: six status reads and the data register's; the last level was none.
    for (size_t k = 0; k < 7; ++k) EXPECT_NE(levels[k], 0xEE) << k;
    EXPECT_EQ(levels[7], 0xEE);
}

// Captured scans delivered a few at a time, oldest first, while later ones stay queued: each
// scan gets the bits a local port gives it, and a capture that was not delivered yet is left
// alone.
TEST_F(RemoteLinkTest, OldestCapturesDeliveredWhileLaterOnesStayQueued) {
    constexpr int kScansQueued = 5;
    constexpr int kBits = 300;
    // Scan k shifts in bit i = ((i + k) % 3 == 0); the echo board's TDO repeats TDI one clock
    // late, so it captures scan k's bits one place on (bit 0: the last bit shifted before).
    auto tdiOf = [](int k) {
        std::vector<uint8_t> tdi((kBits + 7) / 8, 0);
        for (int i = 0; i < kBits; ++i)
            if ((i + k) % 3 == 0) tdi[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
        return tdi;
    };
    auto bit = [](const std::vector<uint8_t>& bytes, int i) { return (bytes[static_cast<size_t>(i / 8)] >> (i % 8)) & 1; };

    EchoServer server;
    BitBangRig jtag;
    RemotePortIo* remote = UseRemote(jtag, server.Port());
    testing::internal::CaptureStdout();
    ASSERT_EQ(jtag.Open(0), 0);
    ASSERT_TRUE(jtag.cable.DeliversInPart());
    jtag.ResetTap();
    jtag.cable.ClockTms(0b001, 3, false);  // Run-Test/Idle, Select-DR, Capture-DR
    jtag.cable.ClockTms(0b0, 1, false);    // Shift-DR
    std::vector<std::vector<uint8_t>> tdo(kScansQueued, std::vector<uint8_t>((kBits + 7) / 8, 0xEE));
    std::vector<std::vector<uint8_t>> tdi;
    for (int k = 0; k < kScansQueued; ++k) {
        tdi.push_back(tdiOf(k));
        jtag.cable.Shift(kBits, tdi.back().data(), tdo[static_cast<size_t>(k)].data(), false);
    }
    const uint64_t before = remote->RoundTrips();
    int delivered = 0;
    for (int step : {2, 1, 2}) {
        EXPECT_EQ(jtag.cable.DeliverOldest(step), 0);
        delivered += step;
        for (int k = 0; k < kScansQueued; ++k) {
            SCOPED_TRACE("scan " + std::to_string(k) + " after " + std::to_string(delivered) + " delivered");
            if (k >= delivered) {
                EXPECT_EQ(tdo[static_cast<size_t>(k)], std::vector<uint8_t>((kBits + 7) / 8, 0xEE));
                continue;
            }
            for (int i = 1; i < kBits; ++i) ASSERT_EQ(bit(tdo[static_cast<size_t>(k)], i), bit(tdi[static_cast<size_t>(k)], i - 1)) << i;
            if (k > 0) {
                EXPECT_EQ(bit(tdo[static_cast<size_t>(k)], 0), bit(tdi[static_cast<size_t>(k - 1)], kBits - 1));
            }
        }
    }
    // A wait for each delivery at most (answers that arrived with earlier ones need none).
    const uint64_t trips = remote->RoundTrips() - before;
    EXPECT_GE(trips, 1u);
    EXPECT_LE(trips, 3u);
    // Nothing left: no round trip, and a Flush after it still works.
    EXPECT_EQ(jtag.cable.DeliverOldest(4), 0);
    EXPECT_EQ(remote->RoundTrips() - before, trips);
    EXPECT_EQ(jtag.cable.Flush(), 0);
    jtag.Release();
    jtag.Close();
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    server.Join();
}

// The read a pause adds to confirm the writes before it counts as a queued read too: a later
// wait for the reads up to a mark gets every one of them, not one fewer per pause.
TEST_F(RemoteLinkTest, ReadsThatConfirmAPauseKeepTheReadMarksInStep) {
    EchoServer server;
    RemotePortIo remote("127.0.0.1", server.Port());
    std::string reason;
    ASSERT_EQ(remote.Open(reason), 0) << reason;
    for (int pause = 0; pause < 3; ++pause) {
        remote.Write(0x378, static_cast<uint8_t>(0x04 | (pause & 1)));
        remote.Pause(0);
    }
    uint8_t first = 0xEE, second = 0xEE;
    remote.ReadLater(0x379, &first);
    const uint64_t mark = remote.ReadsQueued();
    remote.ReadLater(0x379, &second);
    EXPECT_EQ(remote.SyncReads(mark), 0);
    EXPECT_NE(first, 0xEE);
    EXPECT_EQ(remote.Sync(), 0);
    EXPECT_NE(second, 0xEE);
    remote.Close();
    server.Join();
}

// A server lost while two captured scans wait: delivering the oldest fails the cable with the
// one message, and every capture still gets defined bits.
TEST_F(RemoteLinkTest, ServerLostWhileScansWaitFailsTheOldestsDelivery) {
    FakeServer server([](TcpSocket& client) { ReadSome(client, 10, 2000); });
    BitBangRig jtag;
    UseRemote(jtag, server.Port(), 300);
    testing::internal::CaptureStdout();
    ASSERT_EQ(jtag.Open(0), 0);
    std::vector<uint8_t> first(8, 0xEE), second(8, 0xEE);
    jtag.cable.Shift(64, nullptr, first.data(), false);
    jtag.cable.Shift(64, nullptr, second.data(), false);
    EXPECT_NE(jtag.cable.DeliverOldest(1), 0);
    EXPECT_NE(jtag.cable.Failed(), 0);
    EXPECT_EQ(first, std::vector<uint8_t>(8, 0));
    EXPECT_NE(jtag.cable.Flush(), 0);
    EXPECT_EQ(second, std::vector<uint8_t>(8, 0));
    jtag.Close();
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Remote JTAG cable failure: "), std::string::npos) << out;
    EXPECT_EQ(out.find("failure", out.find("failure") + 1), std::string::npos) << out;
    server.Join();
}

TEST_F(RemoteLinkTest, LongStreamOfDiscardedReadsNeitherDeadlocksNorLosesRequests) {
    EchoServer server;
    RemotePortIo remote("127.0.0.1", server.Port());
    std::string reason;
    ASSERT_EQ(remote.Open(reason), 0) << reason;
    // Far more answers than socket buffers hold, none of them awaited until the end.
    constexpr int kSteps = 400000;
    for (int i = 0; i < kSteps; ++i) {
        remote.Write(0x378, 0x04);
        remote.ReadLater(0x379, nullptr);
        remote.Write(0x378, 0x05);
    }
    uint8_t last = 0xEE;
    remote.ReadLater(0x379, &last);
    EXPECT_EQ(remote.Sync(), 0);
    EXPECT_EQ(last, 0x00);
    remote.Close();
    server.Join();
    ASSERT_EQ(server.Boards().size(), 1u);
    EXPECT_EQ(server.Boards()[0].writes, 2 * kSteps + 1);  // and the first write's reset request
    EXPECT_EQ(server.Boards()[0].reads, kSteps + 1);
    EXPECT_EQ(remote.Failed(), 0);
}

// Answers that are all waiting already and fill the receive buffer an exact number of times:
// the client must take them and stop, not wait for one more that nobody owes it.
TEST_F(RemoteLinkTest, WaitingAnswersOfWholeBuffersEndTheWait) {
    constexpr size_t kReads = 64 * 1024;  // enough to be sent without a Sync
    std::promise<void> answered;
    FakeServer server([&answered](TcpSocket& client) {
        if (ReadSome(client, kReads, 5000).size() == kReads) {
            const std::string answers(kReads, '1');
            SendAll(client, answers);
        }
        answered.set_value();
        ReadSome(client, 1 << 20, 5000);  // until the client leaves
    });
    RemotePortIo remote("127.0.0.1", server.Port(), 2000);
    std::string reason;
    ASSERT_EQ(remote.Open(reason), 0) << reason;
    for (size_t i = 0; i < kReads; ++i) remote.ReadLater(0x379, nullptr);
    answered.get_future().wait();
    testing::internal::CaptureStdout();
    EXPECT_EQ(remote.Sync(), 0);
    remote.Close();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    server.Join();
}

TEST_F(RemoteLinkTest, RefusedConnectionFailsOpenWithTheAddress) {
    const int port = UnusedPort();
    RemotePortIo remote("127.0.0.1", port);
    std::string reason;
    EXPECT_NE(remote.Open(reason), 0);
    EXPECT_NE(reason.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << reason;
    EXPECT_NE(reason.find("refused"), std::string::npos) << reason;
    // Nothing to send to: accesses are harmless no-ops.
    remote.Write(0x378, 0x05);
    EXPECT_EQ(remote.Read(0x379), 0);
    remote.Close();

    for (const int bad : {0, -1, 70000}) {
        RemotePortIo outOfRange("127.0.0.1", bad);
        EXPECT_NE(outOfRange.Open(reason), 0);
        EXPECT_NE(reason.find("out of range"), std::string::npos) << reason;
    }
    // Not a host name at all: the resolver refuses it without asking any name server.
    RemotePortIo noHost("no-such-host!", 44853);
    EXPECT_NE(noHost.Open(reason), 0);
    EXPECT_NE(reason.find("cannot resolve remote_bitbang host no-such-host!"), std::string::npos) << reason;
}

// Servers that go wrong in the middle of a captured scan.
TEST_F(RemoteLinkTest, LostOrConfusedServerFailsStickilyWithOneMessage) {
    struct Case {
        const char* name;
        std::function<void(TcpSocket&)> behaviour;
        const char* message;
        bool captured = true;  // false: the client only writes, then ends its command
    } cases[] = {
        {"closes after a few requests", [](TcpSocket& client) { ReadSome(client, 10, 2000); },
         "closed the connection"},
        {"never answers", [](TcpSocket& client) { ReadSome(client, 1 << 20, 1500); }, "did not answer within 300 ms"},
        {"answers nonsense",
         [](TcpSocket& client) {
             ReadSome(client, 1, 2000);
             SendAll(client, "X");
             ReadSome(client, 1 << 20, 1000);
         },
         "malformed answer 0x58"},
        {"answers too much",
         [](TcpSocket& client) {
             ReadSome(client, 1, 2000);
             const std::string flood(5000, '1');
             SendAll(client, flood);
             ReadSome(client, 1 << 20, 1000);
         },
         "answered a read that was never made"},
        // One answer every 50 ms: each byte comes within the time-out, the whole answer does not.
        {"dribbles its answers",
         [](TcpSocket& client) {
             ReadSome(client, 1, 2000);
             for (int i = 0; i < 64; ++i) {
                 if (!SendAll(client, "1")) break;
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
             }
         },
         "did not answer within 300 ms"},
        // A command that only writes must still learn at its end that nobody took its requests.
        {"closes while the client only writes", [](TcpSocket& client) { ReadSome(client, 10, 2000); },
         "closed the connection", false},
        {"takes writes but never confirms them", [](TcpSocket& client) { ReadSome(client, 1 << 20, 1500); },
         "did not answer within 300 ms", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server(c.behaviour);
        RemotePortIo remote("127.0.0.1", server.Port(), 300);
        std::string reason;
        ASSERT_EQ(remote.Open(reason), 0) << reason;
        testing::internal::CaptureStdout();
        std::array<uint8_t, 64> levels{};
        levels.fill(0xEE);
        for (uint8_t& level : levels) {
            remote.Write(0x378, 0x04);
            if (c.captured)
                remote.ReadLater(0x379, &level);
            else
                level = 0;
            remote.Write(0x378, 0x05);
        }
        EXPECT_NE(remote.Sync(), 0);
        EXPECT_NE(remote.Failed(), 0);
        // Reads answered before the fault keep their level; the others read low.
        for (uint8_t level : levels) EXPECT_TRUE(level == 0 || level == 0x10) << "read left undefined";
        // Sticky: later accesses do nothing, and no second message.
        remote.Write(0x378, 0x04);
        EXPECT_EQ(remote.Read(0x379), 0);
        EXPECT_NE(remote.Sync(), 0);
        remote.Pause(0);
        remote.Close();
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Remote JTAG cable failure: "), std::string::npos) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(out.find("failure", out.find("failure") + 1), std::string::npos) << out;
        EXPECT_EQ(out.substr(out.size() - 3), " !\n") << out;
        server.Join();
    }
}

}  // namespace
