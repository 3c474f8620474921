#pragma once
// The FCD section "Cable": which port back end the cable uses and where it is.
#include <cstdint>
#include <string>

#include "cable/FtdiSettings.h"
#include "cable/GpioSettings.h"
#include "cable/SvfSettings.h"
#include "cable/UsbProbeSettings.h"
#include "cable/XvcSettings.h"

enum class CableDriver { Parport, Ppdev, Remote, Sim, Ftdi, FtdiSim, Xvc, XvcSim, Gpio, GpioSim, Jlink, JlinkSim,
                         CmsisDap, CmsisDapSim, Svf };

struct CableConfig {
    CableDriver driver = CableDriver::Parport;
    uint16_t address = 0x378;              // parport: base address (data register; status at +1)
    std::string device = "/dev/parport0";  // ppdev: device node
    std::string host = "127.0.0.1";        // remote: remote_bitbang server
    int port = 44853;
    FtdiSettings ftdi;                     // ftdi, ftdi-sim: the USB adapter
    XvcSettings xvc;                       // xvc, xvc-sim: the XVC server
    GpioSettings gpio;                     // gpio, gpio-sim: the GPIO chip and lines
    UsbProbeSettings probe;                // jlink, cmsis-dap and their -sim: the debug probe
    SvfSettings svf;                       // svf: the vector file written instead
    std::string fcdPath;                   // the FCD file itself (the sim back ends read it too)
};
