#include "setup/CableFactory.h"

#include <array>

#include "cable/BitBangCable.h"
#include "cable/DapCable.h"
#include "cable/GpioCable.h"
#include "cable/JlinkCable.h"
#include "cable/MpsseCable.h"
#include "cable/SvfCable.h"
#include "cable/XvcCable.h"
#include "platform/LibFtdiApi.h"
#include "platform/LibGpiodApi.h"
#include "platform/LibJaylinkApi.h"
#include "platform/PortBackEnds.h"
#include "platform/TcpByteLink.h"
#include "platform/UsbDapTransport.h"
#include "sim/SimDapTransport.h"
#include "sim/SimFtdiApi.h"
#include "sim/SimGpioApi.h"
#include "sim/SimJaylinkApi.h"
#include "sim/SimPortIo.h"
#include "sim/SimXvcLink.h"

namespace {
// Stands in for a driver this build lacks: it cannot be opened and moves nothing.
class UnavailablePortIo : public PortIo {
public:
    explicit UnavailablePortIo(const char* driverName) : name(driverName) {}
    int Open(std::string& reason) override {
        reason = "driver " + name + " not available in this build";
        return 1;
    }
    void Write(uint16_t, uint8_t) override {}
    uint8_t Read(uint16_t) override { return 0; }

private:
    std::string name;
};

std::unique_ptr<PortIo> MakeParport(const CableConfig& config) {
    return MakeParallelPortIo(config.address);
}
std::unique_ptr<PortIo> MakePpdev(const CableConfig& config) { return MakePpdevPortIo(config.device); }
std::unique_ptr<PortIo> MakeRemote(const CableConfig& config) {
    return MakeRemotePortIo(config.host, config.port);
}
std::unique_ptr<PortIo> MakeSim(const CableConfig& config) { return MakeSimPortIo(config); }
struct BackEnd {
    CableDriver driver;
    std::unique_ptr<PortIo> (*make)(const CableConfig&);
};

// One line per driver.
constexpr std::array<BackEnd, 4> kBackEnds{{
    {CableDriver::Parport, MakeParport},
    {CableDriver::Ppdev, MakePpdev},
    {CableDriver::Remote, MakeRemote},
    {CableDriver::Sim, MakeSim},
}};

// The FTDI cable over libftdi (refusing to open in a build without it), or over the emulated
// FT2232H on the simulated board, which shows the IDs the settings ask for.
std::unique_ptr<JtagCable> MakeFtdi(const CableConfig& config) {
    return std::make_unique<MpsseCable>(config.ftdi, MakeLibFtdiApi());
}
std::unique_ptr<JtagCable> MakeFtdiSim(const CableConfig& config) {
    SimFtdiOptions options;
    options.vid = config.ftdi.vid;
    options.pid = config.ftdi.pid;
    auto api = std::make_unique<SimFtdiApi>(config.fcdPath, config.ftdi.layout, options);
    return std::make_unique<MpsseCable>(config.ftdi, std::move(api));
}

// The XVC cable over TCP, or over the XVC server of bsrflash-sim in the same process.
std::unique_ptr<JtagCable> MakeXvc(const CableConfig& config) {
    return std::make_unique<XvcCable>(config.xvc,
                                      std::make_unique<TcpByteLink>(config.xvc.host, config.xvc.port, "XVC server"));
}
std::unique_ptr<JtagCable> MakeXvcSim(const CableConfig& config) {
    return std::make_unique<XvcCable>(config.xvc, std::make_unique<SimXvcLink>(config));
}

// The GPIO cable over libgpiod (refusing to open in a build without it), or over the emulated
// chip wired to the simulated board as the Cable keys say.
std::unique_ptr<JtagCable> MakeGpio(const CableConfig& config) {
    return std::make_unique<GpioCable>(config.gpio, MakeLibGpiodApi());
}
std::unique_ptr<JtagCable> MakeGpioSim(const CableConfig& config) {
    return std::make_unique<GpioCable>(config.gpio, std::make_unique<SimGpioApi>(config.fcdPath, config.gpio));
}

// The J-Link cable over libjaylink, or over the emulated J-Link on the simulated board.
std::unique_ptr<JtagCable> MakeJlink(const CableConfig& config) {
    return std::make_unique<JlinkCable>(config.probe, MakeLibJaylinkApi());
}
std::unique_ptr<JtagCable> MakeJlinkSim(const CableConfig& config) {
    return std::make_unique<JlinkCable>(config.probe, std::make_unique<SimJaylinkApi>(config.fcdPath));
}

// The CMSIS-DAP cable over libusb-1.0 / hidapi, or over the emulated probe on the simulated board.
std::unique_ptr<JtagCable> MakeCmsisDap(const CableConfig& config) {
    return std::make_unique<DapCable>(config.probe, MakeUsbDapTransport());
}
std::unique_ptr<JtagCable> MakeCmsisDapSim(const CableConfig& config) {
    return std::make_unique<DapCable>(config.probe, std::make_unique<SimDapTransport>(config.fcdPath));
}

// The vector file written instead of driving a cable.
std::unique_ptr<JtagCable> MakeSvf(const CableConfig& config) { return std::make_unique<SvfCable>(config.svf); }

struct ScanEngine {
    CableDriver driver;
    std::unique_ptr<JtagCable> (*make)(const CableConfig&);
};

// One line per driver of a cable with its own shift engine.
constexpr std::array<ScanEngine, 11> kScanEngines{{
    {CableDriver::Ftdi, MakeFtdi},
    {CableDriver::FtdiSim, MakeFtdiSim},
    {CableDriver::Xvc, MakeXvc},
    {CableDriver::XvcSim, MakeXvcSim},
    {CableDriver::Gpio, MakeGpio},
    {CableDriver::GpioSim, MakeGpioSim},
    {CableDriver::Jlink, MakeJlink},
    {CableDriver::JlinkSim, MakeJlinkSim},
    {CableDriver::CmsisDap, MakeCmsisDap},
    {CableDriver::CmsisDapSim, MakeCmsisDapSim},
    {CableDriver::Svf, MakeSvf},
}};
}  // namespace

std::unique_ptr<PortIo> MakePortIo(const CableConfig& config) {
    for (const BackEnd& backEnd : kBackEnds)
        if (backEnd.driver == config.driver) return backEnd.make(config);
    return nullptr;
}

std::unique_ptr<JtagCable> MakeCable(const CableConfig& config) {
    for (const ScanEngine& engine : kScanEngines)
        if (engine.driver == config.driver) return engine.make(config);
    // Every other driver bit-bangs a port; one without a back end fails to open.
    return std::make_unique<BitBangCable>(MakePortIo(config));
}
