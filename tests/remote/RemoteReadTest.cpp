// A flash read, blank check and verify through the remote driver: a window of captured scans
// goes out before their answers are awaited, so the walk costs one round trip per window, and
// the bytes are those of the board.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cable/BitBangCable.h"
#include "cable/OpenCable.h"
#include "platform/Pause.h"
#include "platform/RemotePortIo.h"
#include "setup/FlashProgrammer.h"
#include "sim/RemoteBitbangServer.h"
#include "support/FakeBoard.h"

namespace {

constexpr int kDataWidth = 2;
constexpr int kAddrWidth = 12;

std::vector<uint8_t> BoardPattern() {
    std::vector<uint8_t> bytes(static_cast<size_t>(kDataWidth) << kAddrWidth);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 29 + 7);
    return bytes;
}

TEST(RemoteRead, AWindowOfScansPerRoundTripAndTheBoardsBytes) {
    // The server's board: the fake board with a pattern in its flash, one client.
    RemoteBitbangServer server([](std::string&) -> std::unique_ptr<PortIo> {
        auto board = std::make_unique<FakeBoard>(kDataWidth, kAddrWidth);
        board->memory = BoardPattern();
        return board;
    });
    std::string reason;
    ASSERT_EQ(server.Listen("127.0.0.1", 0, reason), 0) << reason;
    std::thread serving([&server] { server.Serve(1); });

    testing::internal::CaptureStdout();
    {
        // The programmer laid out for the fake board, its cable then pointed at the server.
        auto programmer = std::make_unique<FlashProgrammer>();
        FakeBoard* layout = nullptr;
        ASSERT_EQ(FakeBoard::Attach(*programmer, layout, kDataWidth, kAddrWidth), 0);
        auto remote = std::make_unique<RemotePortIo>("127.0.0.1", server.BoundPort());
        RemotePortIo* io = remote.get();
        programmer->SetCable(std::make_unique<BitBangCable>(std::move(remote)));
        ASSERT_EQ(OpenCable(*programmer->cable, 0), 0);

        const int length = 3000;
        const int start = 100;
        const int64_t words = length / kDataWidth;
        const std::vector<uint8_t> pattern = BoardPattern();
        const std::vector<uint8_t> expected(pattern.begin() + start, pattern.begin() + start + length);
        std::vector<uint8_t> buffer(static_cast<size_t>(length), 0);

        uint64_t before = io->RoundTrips();
        EXPECT_EQ(programmer->operations.ReadFlash(buffer.data(), start, length), 0);
        const uint64_t readTrips = io->RoundTrips() - before;
        EXPECT_EQ(buffer, expected);
        // At most one per window of the walk, plus the entry's instruction scans; fewer when the
        // answers of the next window have arrived with those of the window waited for.
        const int64_t windows = (words + 1 + BitBangCable::kQueuedWindow - 1) / BitBangCable::kQueuedWindow;
        EXPECT_GE(readTrips, 1u);
        EXPECT_LE(readTrips, static_cast<uint64_t>(windows + 4));
        EXPECT_LE(static_cast<double>(readTrips) / static_cast<double>(words), 1.0 / 32);

        before = io->RoundTrips();
        EXPECT_EQ(programmer->operations.VerifyFlash(expected.data(), start, length), 0);
        EXPECT_LE(io->RoundTrips() - before, static_cast<uint64_t>(windows + 4));
        // The pattern is not blank: the check fails on the range's first byte.
        EXPECT_EQ(programmer->operations.BlankCheck(start, length), 1);
        EXPECT_EQ(io->Failed(), 0);
        programmer->cable->Close();
    }
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\n[Read]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n[Verify]\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Verify missed"), std::string::npos) << out;
    char line[64];
    std::snprintf(line, sizeof line, "Not erased at 100 (0x64): 0x%02X\n", BoardPattern()[100]);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    server.Stop();
    serving.join();
    SetPausePort(nullptr);
}

}  // namespace
