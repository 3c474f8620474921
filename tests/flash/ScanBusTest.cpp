// The scan bus's contract, on a cable that delivers its captures late: captures are taken in
// the order queued and only once they have arrived, also across windows and while the bus makes
// room for more; pauses and deliveries reach the cable as asked; a lost cable shows at once; pin
// handles drive and sample only their own pin.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "cable/JtagCable.h"
#include "chain/ScanChain.h"
#include "flash/ScanBus.h"

namespace {

// A cable that queues every captured shift and writes its capture only when delivered: the
// first byte of the capture is the shift's number among the captured ones (from 1).
class LateCable : public JtagCable {
public:
    int Open(std::string&) override { return 0; }
    void Close() override {}
    void ClockTms(uint32_t, int, bool) override {}
    void Shift(int count, const uint8_t*, uint8_t* tdo, bool) override {
        if (tdo == nullptr) {
            ++plainShifts;
            return;
        }
        pending.push_back({tdo, ++captured, count});
    }
    void PulseTrst() override {}
    void Release() override { log += "release "; }
    void ResetControl(int, bool) override {}
    void Pause(int ms) override { log += "pause " + std::to_string(ms) + " "; }
    int Flush() override {
        log += "flush ";
        while (!pending.empty()) DeliverOne();
        return failed;
    }
    int Failed() const override { return failed; }
    int CaptureWindow() const override { return window; }
    bool DeliversInPart() const override { return inPart; }
    int DeliverOldest(int count) override {
        log += "oldest " + std::to_string(count) + " ";
        for (; count > 0 && !pending.empty(); --count) DeliverOne();
        return failed;
    }

    struct Pending {
        uint8_t* tdo;
        int number;
        int bits;
    };
    std::deque<Pending> pending;
    int captured = 0;
    int plainShifts = 0;
    int failed = 0;
    int window = 1;
    bool inPart = false;
    std::string log;

private:
    void DeliverOne() {
        const Pending p = pending.front();
        pending.pop_front();
        p.tdo[0] = static_cast<uint8_t>(p.number);
        for (int byte = 1; byte < (p.bits + 7) / 8; ++byte) p.tdo[byte] = 0;
    }
};

// A target of 12 cells: pins P0..P7 observe cells 0..7 (so a pin's level is a bit of the
// capture's number), pin OUT drives cell 8 with control cell 9 (enabled by 1).
class ScanBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        BsdlDevice& device = chain.device;
        device.SetBoundaryLength(12);
        for (int k = 0; k < 8; ++k) {
            BsdlPin pin("P" + std::to_string(k));
            pin.pinName = pin.portName;
            pin.inputCell = k;
            device.AddPin(pin);
        }
        BsdlPin out("OUT");
        out.pinName = "OUT";
        out.outputCell = 8;
        out.controlCell = 9;
        out.enableValue = 1;
        device.AddPin(out);
        chain.totalCells = 12;
        chain.deviceCount = 1;
        chain.Attach(&cable);
    }
    void TearDown() override { chain.Attach(nullptr); }

    // The number of the capture taken last, read back through the pins.
    int TakenNumber() const {
        int number = 0;
        for (int k = 0; k < 8; ++k)
            if (bus.Level(bus.Find("p" + std::to_string(k))) != 0) number |= 1 << k;
        return number;
    }

    LateCable cable;
    ScanChain chain;
    ScanBus bus{chain};
};

TEST_F(ScanBusTest, CapturesAreTakenInOrderAcrossWindowsAndGrowth) {
    // Windows of 5 with a second in flight, as the read walk keeps them, 23 captures in all:
    // more than the bus holds at first, so it makes room while captures are on their way.
    cable.window = 5;
    cable.inPart = true;
    ASSERT_EQ(bus.CaptureWindow(), 5);
    ASSERT_EQ(bus.WindowsInFlight(), 2);
    std::vector<int> taken;
    int queuedTotal = 0;
    for (int k = 0; k < 10; ++k, ++queuedTotal) bus.QueueCapture();
    while (bus.Queued() > 0) {
        bus.DeliverOldest(5);
        for (int q = 0; q < 5 && bus.Queued() > 0; ++q) {
            bus.TakeCapture();
            taken.push_back(TakenNumber());
        }
        for (int k = 0; k < 5 && queuedTotal < 23; ++k, ++queuedTotal) bus.QueueCapture();
    }
    std::vector<int> expected;
    for (int n = 1; n <= 23; ++n) expected.push_back(n);
    EXPECT_EQ(taken, expected);
    // Each window delivered once, counted from what had not arrived.
    EXPECT_EQ(cable.log, "oldest 5 oldest 5 oldest 5 oldest 5 oldest 3 ");
}

TEST_F(ScanBusTest, DeliveriesReachTheCableOnlyForCapturesNotArrived) {
    cable.window = 4;
    for (int k = 0; k < 4; ++k) bus.QueueCapture();
    bus.DeliverOldest(2);
    bus.DeliverOldest(1);  // arrived already: nothing to ask
    bus.DeliverOldest(3);  // one more than has arrived
    bus.DeliverAll();
    bus.DeliverAll();      // nothing queued has not arrived
    EXPECT_EQ(cable.log, "oldest 2 oldest 1 flush ");
    // A capture taken before it was delivered is delivered first, never read early.
    for (int k = 0; k < 4; ++k) bus.TakeCapture();
    bus.QueueCapture();
    bus.TakeCapture();
    EXPECT_EQ(TakenNumber(), 5);
    EXPECT_EQ(cable.log, "oldest 2 oldest 1 flush flush ");
}

TEST_F(ScanBusTest, ScanCaptureBringsEveryQueuedCaptureAndDropDeliversFirst) {
    bus.QueueCapture();
    bus.QueueCapture();
    bus.ScanCapture();
    EXPECT_EQ(TakenNumber(), 3);
    EXPECT_TRUE(cable.pending.empty());
    bus.TakeCapture();
    EXPECT_EQ(TakenNumber(), 1);
    // Dropped captures still arrive before the bus forgets them (their slots stay valid).
    bus.QueueCapture();
    cable.log.clear();
    bus.DropCaptures();
    EXPECT_EQ(cable.log, "flush ");
    EXPECT_EQ(bus.Queued(), 0);
    EXPECT_TRUE(cable.pending.empty());
}

TEST_F(ScanBusTest, PauseStopAndLostCable) {
    bus.Pause(7);
    EXPECT_EQ(cable.log, "pause 7 ");
    EXPECT_FALSE(bus.Lost());
    cable.failed = 1;
    EXPECT_TRUE(bus.Lost());

    EXPECT_FALSE(bus.StopAsked());
    std::atomic<bool> stop{false};
    bus.SetStopFlag(&stop);
    EXPECT_FALSE(bus.StopAsked());
    stop = true;
    EXPECT_TRUE(bus.StopAsked());
    cable.log.clear();
    bus.StopSession();
    EXPECT_TRUE(cable.log.ends_with("release ")) << cable.log;
    EXPECT_EQ(cable.plainShifts, 1);  // the safe values scanned before the release
}

TEST_F(ScanBusTest, PinHandlesDriveAndSampleTheirOwnPinOnly) {
    const BusPin out = bus.Find("out");
    ASSERT_TRUE(out.Valid());
    EXPECT_FALSE(bus.Find("NOPE").Valid());
    BsdlDevice other;
    BsdlPin& foreign = other.AddPin(BsdlPin("X"));
    EXPECT_FALSE(BusPin::Of(chain.device, &foreign).Valid());
    EXPECT_FALSE(BusPin::Of(chain.device, nullptr).Valid());
    EXPECT_EQ(BusPin::Of(chain.device, chain.device.FindPin("P3")).index, 3);

    std::vector<int>& drive = chain.driveBits;
    bus.Drive(out, 1);
    EXPECT_EQ(drive[8], 1);
    EXPECT_EQ(drive[9], 1);
    bus.SetLevel(out, 0);
    bus.SetDriver(out, false);
    EXPECT_EQ(drive[8], 0);
    EXPECT_EQ(drive[9], 0);
    // A handle of no pin changes nothing and reads 0.
    const std::vector<int> before = drive;
    bus.Drive(BusPin{}, 1);
    bus.Drive(BusPin{99}, 1);
    EXPECT_EQ(drive, before);
    EXPECT_EQ(bus.Level(BusPin{}), 0);
}

}  // namespace
