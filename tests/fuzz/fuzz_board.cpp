// The whole tool on the simulated board, in process: the input holds an FCD file, a line
// "%%BSDL%%" and a BSDL file, as for fuzz_setup. The board is built from the same files (its
// flash image kept in memory, capped in size), the programmer is set up on it, and the device
// check and every flash operation run on a small range. The FCD file's BSDL path is replaced by
// the file written here, so no input names another file to read or write.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/Console.h"
#include "FuzzSupport.h"
#include "app/RunOptions.h"
#include "cable/BitBangCable.h"
#include "flash/FlashCycleBus.h"
#include "flash/FlashIdentifier.h"
#include "flash/FlashIdentifyReport.h"
#include "platform/Pause.h"
#include "platform/PortIo.h"
#include "setup/FlashProgrammer.h"
#include "sim/SimBoard.h"
#include "sim/SimBoardConfig.h"
#include "sim/SimDeviceFromBsdl.h"
#include "sim/SimPortIo.h"

namespace {
// Takes the pauses of a programmer whose cable never opened, so that none of them sleeps.
class NoPause : public PortIo {
public:
    int Open(std::string&) override { return 0; }
    void Write(uint16_t, uint8_t) override {}
    uint8_t Read(uint16_t) override { return 0xFF; }
    void Pause(int) override {}
};
NoPause noPause;

constexpr uint32_t kMaxImage = 4 * 1024 * 1024;  // the demo board's 2 MiB fits
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzScratch("board", argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string_view kMarker = "\n%%BSDL%%\n";
    std::string_view text = AsText(data, size);
    const size_t at = text.find(kMarker);
    if (at == std::string_view::npos) return 0;
    // The first section of a name wins, so these come before the input's own.
    std::string fcd = "[Chain]\nDevice=in.bsd\n[Cable]\nDriver=sim\n";
    fcd += text.substr(0, at + 1);
    WriteFuzzFile("in.fcd", fcd);
    WriteFuzzFile("in.bsd", text.substr(at + kMarker.size()));
    runOptions = RunOptions{};
    SetDebugMode(size % 2 == 0);
    SetPausePort(&noPause);

    SimBoardConfig settings;
    std::string reason;
    if (LoadSimBoardConfig("in.fcd", settings, reason) != 0) return 0;
    FUZZ_CHECK(settings.bsdlPath == "in.bsd");
    if (SimFlashBytes(settings) > kMaxImage) return 0;
    SimDeviceDescription device;
    if (LoadSimDeviceFromBsdl(settings.bsdlPath, device, reason) != 0) return 0;
    std::unique_ptr<SimBoard> board;
    std::vector<uint8_t> memory(SimFlashBytes(settings), 0xFF);
    if (BuildSimBoard(settings, std::move(device), std::move(memory), board, reason) != 0) return 0;

    auto programmer = std::make_unique<FlashProgrammer>();
    programmer->SetCable(std::make_unique<BitBangCable>(std::make_unique<SimPortIo>(std::move(board), "", "")));
    if (programmer->Setup("in.fcd") == 0 && programmer->CheckDevice() == 0) {
        const int flashBytes = programmer->config.dataWidth << programmer->config.addrWidth;
        const int length = std::min(flashBytes, 24);
        const int start = static_cast<int>(size % 7) * programmer->config.dataWidth % std::max(flashBytes - length + 1, 1);
        std::vector<uint8_t> buffer(static_cast<size_t>(length), 0);
        for (int i = 0; i < length; ++i) buffer[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 29 + 3);
        (void)programmer->operations.EraseFlash(start, length);
        (void)programmer->operations.BlankCheck(start, length);
        (void)programmer->operations.WriteFlash(buffer.data(), start, length);
        (void)programmer->operations.VerifyFlash(buffer.data(), start, length);
        (void)programmer->operations.ReadFlash(buffer.data(), start, length);
        // Ranges the flash cannot hold are refused before the cable is touched.
        FUZZ_CHECK(programmer->operations.ReadFlash(buffer.data(), flashBytes, 1) != 0);
        FUZZ_CHECK(programmer->operations.EraseFlash(start, -2) != 0);
        // The identify algorithm over whatever chip and broken wiring the input makes.
        programmer->operations.EnterExtest(false, 0);
        FlashCycleBus bus(programmer->norBus);
        FlashIdentifier identifier(bus, programmer->config.dataWidth, programmer->config.addrWidth);
        const FlashIdentity identity = identifier.Run();
        (void)FormatIdentity(identity);
        if (identity.cfiAnswered)
            (void)FormatFlashSection(SuggestFlashSection(identity), identity.cfi.commandSet);
        else
            (void)WiringCheck(identity);
        programmer->operations.LeaveExtest();
    }
    programmer.reset();
    SetPausePort(&noPause);
    return 0;
}
