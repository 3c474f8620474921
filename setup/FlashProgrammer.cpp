#include "setup/FlashProgrammer.h"

#include "base/Console.h"
#include "platform/Pause.h"
#include "cable/OpenCable.h"
#include "cable/ScanRecorder.h"
#include "setup/CableFactory.h"
#include "setup/ReadFcdFile.h"

namespace {
// ResetCtrl bits handed to the cable, each as its masked value (0 or the bit's value).
constexpr int kResetTeardownSecond = 1;
constexpr int kResetTeardownFirst = 2;
constexpr int kResetAtOpen = 4;
constexpr int kResetSetupSecond = 8;
constexpr int kResetSetupFirst = 16;
}  // namespace

bool FlashProgrammer::Settles() const {
    // The parallel-port cables (and the simulated board behind their port) keep their pauses,
    // which their traffic has always had; the others pause only around a reset line they drive.
    const CableDriver driver = config.cable.driver;
    return config.resetCtrl != 0 || driver == CableDriver::Parport || driver == CableDriver::Ppdev ||
           driver == CableDriver::Sim;
}

FlashProgrammer::~FlashProgrammer() {
    const bool settle = Settles();
    if (settle) Pause(100);
    if (cable) cable->ResetControl(config.resetCtrl & kResetTeardownFirst, false);
    if (settle) Pause(100);
    if (cable) cable->ResetControl(config.resetCtrl & kResetTeardownSecond, false);
    // The members go in reverse order: operations, the flash's bus, scan bus, pin map, chain
    // (with the device), cable, settings.
}

int FlashProgrammer::Setup(const std::string& fcdPath) {
    int result = ReadFcdChain(fcdPath, config);
    if (result != 0) return result;
    result = ReadFcdRest(fcdPath, config);
    if (result != 0) {
        if (listDeviceBeforeFlash && DebugMode() && chain.SetupChain(config.bsdlPath, config.chainLayout) == 0)
            chain.Dump();
        return result;
    }
    result = chain.SetupChain(config.bsdlPath, config.chainLayout);
    if (result != 0) return result;
    if (DebugMode()) chain.Dump();
    if (config.spi) {
        result = AssignSpiPins();
    } else {
        result = pinMap.Assign(config, chain.device);
        if (result == 0 && DebugMode()) pinMap.Dump();
    }
    if (result != 0) return result;
    if (!cable) SetCable(MakeCable(config.cable));
    if (!cable) {
        PrintMessage("\n[Setup JTAG Port]\nCannot open JTAG port: no back end for this driver !\n", 0);
        return 1;
    }
    result = OpenCable(*cable, config.resetCtrl & kResetAtOpen);
    if (result != 0) return result;
    if (ScanRecorder* recorder = cable->Recorder()) recorder->SetFraming(chain.Framing());
    cable->ResetControl(config.resetCtrl & kResetSetupFirst, false);
    if (Settles()) Pause(100);
    cable->ResetControl(config.resetCtrl & kResetSetupSecond, false);
    if (Settles()) Pause(100);
    return 0;
}

int FlashProgrammer::AssignSpiPins() {
    PrintMessage("\n[Setup Flash Pin Map]\n", 0);
    std::string reason;
    if (spiPins.Assign(config.spiFlash.pins, chain.device, reason) != 0) {
        PrintMessage("Serial Flash Pin ERROR ! - " + reason + "\n", 0);
        return 1;
    }
    // The commands' byte buffers take the data as it is: one byte a word, no line order.
    pinMap.dataWidth = 1;
    const SpiPinNames& pins = config.spiFlash.pins;
    PrintMessage("Serial flash: SCK " + pins.sck + ", MOSI " + pins.mosi + ", MISO " + pins.miso + ", CS " + pins.cs +
                     (pins.wp.empty() ? "" : ", WP " + pins.wp) + (pins.hold.empty() ? "" : ", HOLD " + pins.hold) + "\n",
                 1);
    return 0;
}

void FlashProgrammer::SetCable(std::unique_ptr<JtagCable> newCable) {
    // The assignment below destroys the old cable, so the chain lets go of its pointer first.
    chain.Attach(nullptr);
    if (cable) cable->Close();
    cable = std::move(newCable);
    chain.Attach(cable.get());
}

void FlashProgrammer::Pause(int ms) {
    if (cable)
        cable->Pause(ms);
    else
        PauseMs(ms);
}

int FlashProgrammer::CheckDevice() {
    const int result = chain.CheckDevice();
    // The ID code came through this cable, so a lost one gives 1 even when the chain reported 0.
    return CableFailed() != 0 ? 1 : result;
}

int FlashProgrammer::CableFailed() {
    if (!cable) return 0;
    return (cable->Flush() != 0 || cable->Failed() != 0) ? 1 : 0;
}

int FlashProgrammer::PersistCable(bool succeeded) {
    if (!cable) return 0;
    ScanRecorder* recorder = cable->Recorder();
    if (recorder != nullptr && !succeeded) recorder->Abandon();
    std::string reason;
    if (cable->Persist(reason) == 0) {
        if (recorder != nullptr && succeeded && recorder->WrittenBytes() > 0)
            PrintMessage("\n[Write " + std::string(recorder->FormatName()) + " File]\n" + recorder->Path() + ": " +
                             std::to_string(recorder->WrittenBytes()) + " bytes\n",
                         0);
        return 0;
    }
    PrintMessage("\nCannot keep the flash contents: " + reason + " !\n", 0);
    return 1;
}
