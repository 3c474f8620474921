// The XVC pieces against the protocol: the server side answers getinfo:, settck: and shift: as
// XVC 1.0 says and reads the demo device's ID code the way its BSDL file gives it; the client
// keeps its vectors within what getinfo: offers, delivers captures split across vectors in
// order with few waits, and every misbehaving server ends in a message naming it, without a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "XvcLoopback.h"
#include "cable/XvcCable.h"
#include "platform/TcpByteLink.h"
#include "sim/SimPortIo.h"
#include "sim/XvcProtocol.h"

namespace {

// The examples are found through the source folder compiled into the test, so the paths to them
// hold whatever directory the test is started in.
const std::string kExamples = std::string(BSRFLASH_SOURCE_DIR) + "/examples";
// The ID code of examples/demo.bsd (its IDCODE_REGISTER attribute).
constexpr uint32_t kDemoIdCode = 0x1B6011AB;

// Shifts the bytes out lowest first, so the wire order does not depend on the host: Le32(100)
// gives 64 00 00 00 in hex.
std::string Le32(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A shift: request from bit strings ('0'/'1', bit 0 first).
std::string ShiftRequest(const std::string& tms, const std::string& tdi) {
    // Rounds up to whole bytes, and TMS and TDI each get this many: 41 bits take 6 bytes apiece,
    // with the unused top bits of the last byte left zero. `tdi` is indexed by the length of
    // `tms`, so it must be at least as long.
    const size_t bytes = (tms.size() + 7) / 8;
    std::string t(bytes, '\0'), d(bytes, '\0');
    for (size_t i = 0; i < tms.size(); ++i) {
        if (tms[i] == '1') t[i / 8] = static_cast<char>(t[i / 8] | (1 << (i % 8)));
        if (tdi[i] == '1') d[i / 8] = static_cast<char>(d[i / 8] | (1 << (i % 8)));
    }
    return "shift:" + Le32(static_cast<uint32_t>(tms.size())) + t + d;
}

// Collects `count` bits starting at bit `first`, the earliest one landing in bit 0 of the result.
// Bit 9, for instance, is bit 1 of byte 1. `count` may be at most 32, and `tdo` must reach bit
// first + count - 1.
uint32_t Bits(const std::string& tdo, size_t first, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i)
        if ((static_cast<unsigned char>(tdo[(first + i) / 8]) >> ((first + i) % 8)) & 1) value |= 1u << i;
    return value;
}

// Gives an opened simulated board, or null when it does not open, which the caller turns into a
// skipped test.
std::unique_ptr<SimPortIo> DemoBoard() {
    CableConfig config;
    config.driver = CableDriver::Sim;
    config.fcdPath = kExamples + "/demo.fcd";
    auto board = std::make_unique<SimPortIo>(config);
    // The demo FCD names its BSDL file relative to the project folder.
    const auto here = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is changed only around Open and
    // put back before the result is looked at, whether or not the board opened.
    std::filesystem::current_path(BSRFLASH_SOURCE_DIR);
    std::string reason;
    const int opened = board->Open(reason);
    std::filesystem::current_path(here);
    return opened == 0 ? std::move(board) : nullptr;
}

TEST(XvcServer, AnswersAsTheProtocolSaysAndReadsTheIdCode) {
    std::unique_ptr<SimPortIo> board = DemoBoard();
    if (board == nullptr) GTEST_SKIP() << "no demo board";
    XvcProtocol server(*board, 2048);
    std::string answers;
    // Test-Logic-Reset, Run-Test/Idle, Select-DR, Capture-DR, Shift-DR, then the 32 bits of the
    // ID code register (IDCODE is the instruction after a reset).
    const std::string tms = "111110100" + std::string(32, '0');
    // The 41 TDI zeros match the 9 TMS bits of the walk plus the 32 of the register.
    const std::string request = "getinfo:" + std::string("settck:") + Le32(100) + ShiftRequest(tms, std::string(41, '0'));
    // Byte by byte: a request cut anywhere waits for its rest.
    for (const char c : request) server.Feed({reinterpret_cast<const uint8_t*>(&c), 1}, answers);
    const std::string info = "xvcServer_v1.0:2048\n";
    // Three answers are expected back to back with nothing between them: the info line, the 4
    // bytes of the period, and 6 bytes of TDO for 41 bits.
    ASSERT_EQ(answers.size(), info.size() + 4 + 6);
    EXPECT_EQ(answers.substr(0, info.size()), info);
    EXPECT_EQ(answers.substr(info.size(), 4), Le32(100));
    const std::string tdo = answers.substr(info.size() + 4);
    // The ninth clock, bit 8, only enters Shift-DR, so the register's lowest bit comes out at bit
    // 9.
    EXPECT_EQ(Bits(tdo, 9, 32), kDemoIdCode);
    EXPECT_FALSE(server.QuitSeen());

    // A shift beyond the offered length, or a command XVC 1.0 lacks, ends the session.
    XvcProtocol strict(*board, 1);
    std::string none;
    // Nine bits need 2 bytes per vector, one more than the single byte this server offers.
    const std::string tooLong = ShiftRequest(std::string(9, '0'), std::string(9, '0'));
    strict.Feed({reinterpret_cast<const uint8_t*>(tooLong.data()), tooLong.size()}, none);
    EXPECT_TRUE(strict.QuitSeen());
    EXPECT_NE(strict.EndReason().find("9 bits, beyond the 1 bytes offered"), std::string::npos);
    XvcProtocol other(*board);
    const std::string unknown = "mrd:0000";
    other.Feed({reinterpret_cast<const uint8_t*>(unknown.data()), unknown.size()}, none);
    EXPECT_TRUE(other.QuitSeen());
    // Both refused sessions append to the same string, so this one check shows that neither sent
    // any answer bytes.
    EXPECT_EQ(none, "");
}

// A server offering 4-byte vectors that answers TDO = TDI and notes the longest shift it got.
struct EchoingServer {
    // Serves one client until a request is neither settck: nor shift:, which includes the empty
    // string ReadRequest gives once the client has closed.
    explicit EchoingServer(uint32_t offered)
        : fake([this, offered](TcpSocket& client) {
              if (ReadRequest(client, 2000) != "getinfo:") return;
              SendAll(client, "xvcServer_v1.0:" + std::to_string(offered) + "\n");
              for (;;) {
                  const std::string request = ReadRequest(client, 2000);
                  if (request.compare(0, 7, "settck:") == 0) {
                      SendAll(client, request.substr(7, 4));
                  } else if (request.compare(0, 6, "shift:") == 0) {
                      uint32_t bits = 0;
                      // The length sits in bytes 6 to 9, right after "shift:", lowest byte first,
                      // so it is folded in from the top byte down.
                      for (int i = 9; i >= 6; --i) bits = bits << 8 | static_cast<unsigned char>(request[static_cast<size_t>(i)]);
                      longest = std::max(longest, bits);
                      ++shifts;
                      const size_t bytes = (bits + 7) / 8;
                      // TDI follows the 10 header bytes and the TMS bytes: for 32 bits, TMS is
                      // bytes 10 to 13 and TDI bytes 14 to 17.
                      SendAll(client, request.substr(10 + bytes, bytes));
                  } else {
                      return;
                  }
              }
          }) {}
    // The counters are declared before `fake` so that they are initialised before it receives the
    // callback that writes them, and outlive it on destruction.
    uint32_t longest = 0;
    int shifts = 0;
    FakeServer fake;
};

TEST(XvcCable, KeepsToTheOfferedLengthAndDeliversSplitCapturesInOrder) {
    auto server = std::make_unique<EchoingServer>(4);
    XvcSettings settings;
    settings.port = server->fake.Port();
    XvcCable cable(settings, std::make_unique<TcpByteLink>("127.0.0.1", settings.port, "XVC server"));
    std::string reason;
    ASSERT_EQ(cable.Open(reason), 0) << reason;
    EXPECT_EQ(cable.VectorBytes(), 4u);
    // Scans of 45 bits cross the 32-bit vectors anywhere; each capture must hold its own TDI.
    std::vector<std::vector<uint8_t>> in(20), out(20);
    for (size_t k = 0; k < in.size(); ++k) {
        in[k].resize(6);
        // The factor 37 gives each of the 20 scans a different first byte, so a capture delivered
        // to the wrong scan's buffer shows up.
        for (size_t i = 0; i < 6; ++i) in[k][i] = static_cast<uint8_t>(k * 37 + i * 11 + 1);
        // 45 bits fill 5 bytes and 5 bits of the sixth; clearing the 3 spare bits lets the input
        // be compared with a masked capture.
        in[k][5] &= 0x1F;
        // The filler makes a capture that was never delivered differ from its TDI.
        out[k].assign(6, 0xEE);
        // Each round adds 3 TMS clocks to the 45 of the scan, so 20 rounds make 960 clocks, or at
        // least 30 vectors of 32 bits.
        cable.ClockTms(0x3, 3, false);
        cable.Shift(45, in[k].data(), out[k].data(), k % 2 == 0);
    }
    // Asks for the ten oldest captures while later ones are still outstanding; Flush then has to
    // bring the rest without disturbing these.
    ASSERT_EQ(cable.DeliverOldest(10), 0);
    for (size_t k = 0; k < 10; ++k) EXPECT_EQ(std::vector<uint8_t>(out[k].begin(), out[k].begin() + 5), std::vector<uint8_t>(in[k].begin(), in[k].begin() + 5)) << k;
    ASSERT_EQ(cable.Flush(), 0);
    for (size_t k = 0; k < in.size(); ++k) EXPECT_EQ(out[k][5] & 0x1F, in[k][5]) << k;
    for (size_t k = 0; k < in.size(); ++k) EXPECT_EQ(std::vector<uint8_t>(out[k].begin(), out[k].begin() + 5), std::vector<uint8_t>(in[k].begin(), in[k].begin() + 5)) << k;
    // One wait for DeliverOldest and one for Flush is the most allowed, however many vectors were
    // sent.
    EXPECT_LE(cable.Stats().roundTrips, 2u);
    cable.Close();
    // Close makes the server's next read come back empty, which ends its loop; the plain counters
    // are read only after the join.
    server->fake.Join();
    EXPECT_GT(server->shifts, 20);
    EXPECT_LE(server->longest, 32u);
}

// One row of the fault table: `duringOpen` says whether Open itself must fail or only the shift
// after it, and `name` also becomes the test's suffix.
struct FaultCase {
    const char* name;
    std::function<void(TcpSocket&)> behaviour;
    bool duringOpen;
    const char* message;  // the reason, after "the XVC server at 127.0.0.1:<port> "
};

// The server takes getinfo: and settck: as a good one does.
bool Greet(TcpSocket& client) {
    if (ReadRequest(client, 2000) != "getinfo:") return false;
    SendAll(client, "xvcServer_v1.0:64\n");
    const std::string tck = ReadRequest(client, 2000);
    // "settck:" plus a 4-byte period makes 11 bytes, and sending the period back accepts it.
    return tck.size() == 11 && SendAll(client, tck.substr(7));
}

class XvcFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(XvcFaults, ClearMessageNamingTheServerAndNoHang) {
    const FaultCase& c = GetParam();
    FakeServer fake(c.behaviour);
    XvcSettings settings;
    settings.port = fake.Port();
    XvcCable cable(settings, std::make_unique<TcpByteLink>("127.0.0.1", settings.port, "XVC server"));
    // Far below the 1500 ms the stalling servers hold on, so it is the client that gives up first.
    cable.SetTimeoutMs(300);
    const auto start = std::chrono::steady_clock::now();
    std::string reason;
    const int opened = cable.Open(reason);
    uint8_t tdo[8] = {};
    if (opened == 0) {
        EXPECT_FALSE(c.duringOpen);
        const uint8_t tdi[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // 64 bits fit one vector of the 64 bytes Greet offers, so exactly 8 answer bytes are due.
        cable.Shift(64, tdi, tdo, true);
        EXPECT_NE(cable.Flush(), 0);
        reason = cable.FailureReason();
        // A capture whose answer never came whole reads as zeros.
        if (std::string(c.name) != "answersTooMuch") {
            EXPECT_EQ(std::vector<uint8_t>(tdo, tdo + 8), std::vector<uint8_t>(8, 0));
        }
        EXPECT_NE(cable.Flush(), 0);  // sticky
    } else {
        EXPECT_TRUE(c.duringOpen);
    }
    const std::string where = "the XVC server at 127.0.0.1:" + std::to_string(fake.Port()) + " ";
    EXPECT_EQ(reason.substr(0, where.size()), where) << reason;
    EXPECT_NE(reason.find(c.message), std::string::npos) << reason;
    cable.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// The byte counts in the messages follow from those 8 due bytes: "abc" leaves 5 missing, and 12
// bytes are 4 too many. A closing ReadSome keeps the connection open, so the client meets the bad
// or absent answer and not a disconnect.
INSTANTIATE_TEST_SUITE_P(
    Table, XvcFaults,
    testing::Values(
        FaultCase{"badGetinfo", [](TcpSocket& c) { ReadSome(c, 8, 2000); SendAll(c, "hello there\n"); ReadSome(c, 1, 1000); },
                  true, "answered getinfo: with \"hello there\" instead of xvcServer_v1.0:<vector bytes>"},
        FaultCase{"zeroLength", [](TcpSocket& c) { ReadSome(c, 8, 2000); SendAll(c, "xvcServer_v1.0:0\n"); ReadSome(c, 1, 1000); },
                  true, "answered getinfo: with \"xvcServer_v1.0:0\""},
        FaultCase{"busy", [](TcpSocket& c) { SendAll(c, "bsrflash-sim: busy with another client, try again later\n"); },
                  true, "answered getinfo: with \"bsrflash-sim: busy with another client, try again later\""},
        FaultCase{"closesAtOnce", [](TcpSocket& c) { ReadSome(c, 8, 2000); },
                  true, "closed the connection before it answered getinfo:"},
        FaultCase{"stallsOnGetinfo", [](TcpSocket& c) { ReadSome(c, 1 << 20, 1500); },
                  true, "did not answer getinfo: within 300 ms"},
        FaultCase{"neverAnswersAShift", [](TcpSocket& c) { if (Greet(c)) ReadSome(c, 1 << 20, 1500); },
                  false, "did not answer within 300 ms (8 bytes of a 64-bit shift missing)"},
        FaultCase{"shortAnswer", [](TcpSocket& c) { if (Greet(c) && !ReadRequest(c, 2000).empty()) { SendAll(c, "abc"); ReadSome(c, 1 << 20, 1500); } },
                  false, "did not answer within 300 ms (5 bytes of a 64-bit shift missing)"},
        FaultCase{"closesMidAnswer", [](TcpSocket& c) { if (Greet(c) && !ReadRequest(c, 2000).empty()) SendAll(c, "abc"); },
                  false, "closed the connection in the middle of an answer"},
        FaultCase{"answersTooMuch", [](TcpSocket& c) { if (Greet(c) && !ReadRequest(c, 2000).empty()) { SendAll(c, std::string(12, 'x')); ReadSome(c, 1, 1000); } },
                  false, "sent 4 bytes nobody asked for"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(XvcCable, NoServerNamesHostAndPort) {
    TcpSocket probe;
    std::string reason;
    // Port 0 lets the system pick a free port; closing the listener leaves a number where nothing
    // is expected to answer.
    ASSERT_EQ(TcpSocket::Listen("127.0.0.1", 0, probe, reason), 0);
    const int port = probe.LocalPort();
    probe.Close();
    XvcSettings settings;
    settings.port = port;
    XvcCable cable(settings, std::make_unique<TcpByteLink>("127.0.0.1", port, "XVC server"));
    EXPECT_NE(cable.Open(reason), 0);
    EXPECT_EQ(reason.rfind("no XVC server at 127.0.0.1:" + std::to_string(port) + " (", 0), 0u) << reason;
}

}  // namespace
