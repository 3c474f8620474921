// The cable factory: a back end for every driver, and the cable's refusal of one that cannot
// be had.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cable/CableConfig.h"
#include "platform/InpoutIo.h"
#include "support/BitBangRig.h"
#include "platform/ParportIo.h"
#include "platform/Pause.h"
#include "platform/PpdevIo.h"
#include "platform/RefusedPortIo.h"
#include "setup/CableFactory.h"

namespace {

// Parport and Ppdev are also checked for their concrete class with dynamic_cast, since which class
// they get depends on the platform; Remote and Sim need only be non-null. ASSERT_NE ends the test
// at the first driver without a back end.
TEST(PortIoFactory, EveryDriverHasABackEnd) {
    for (CableDriver driver :
         {CableDriver::Parport, CableDriver::Ppdev, CableDriver::Remote, CableDriver::Sim}) {
        CableConfig config;
        config.driver = driver;
        // Only the driver is set and Open is never called, so this checks the choice of class and
        // needs no real port.
        std::unique_ptr<PortIo> io = MakePortIo(config);
        ASSERT_NE(io, nullptr) << static_cast<int>(driver);
#ifdef _WIN32
        // Windows: the parallel port through the inpout DLL, and no ppdev.
        if (driver == CableDriver::Parport) {
            EXPECT_NE(dynamic_cast<InpoutIo*>(io.get()), nullptr);
        }
        if (driver == CableDriver::Ppdev) {
            EXPECT_NE(dynamic_cast<RefusedPortIo*>(io.get()), nullptr);
        }
#else
        if (driver == CableDriver::Parport) {
            EXPECT_NE(dynamic_cast<ParportIo*>(io.get()), nullptr);
        }
        if (driver == CableDriver::Ppdev) {
            EXPECT_NE(dynamic_cast<PpdevIo*>(io.get()), nullptr);
        }
#endif
    }
}

TEST(JtagPortLifecycle, ConfiguredBackEndThatCannotBeHadFailsOpen) {
    CableConfig ppdev;
    ppdev.driver = CableDriver::Ppdev;
    ppdev.device = "/nonexistent/parport9";
    CableConfig remote;  // nothing listens on port 1
    remote.driver = CableDriver::Remote;
    remote.port = 1;
    struct Case {
        CableConfig config;
        // Text that must occur somewhere in the output: the device path for ppdev, the heading and
        // the start of the refusal for remote, where the reason that follows is left open.
        const char* mentions;
    } cases[] = {{ppdev, "/nonexistent/parport9"}, {remote, "\n[Setup JTAG Port]\nCannot open JTAG port: "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentions);
        BitBangRig jtag;
        jtag.SetPortIo(MakePortIo(c.config));
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(jtag.Open(0), 1);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.mentions), std::string::npos) << out;
        // Whatever the reason says, the refusal must close with the same ending.
        EXPECT_TRUE(out.ends_with(" !\n")) << out;
        EXPECT_EQ(jtag.IsOpen(), false);
        // A refused open must leave no pause port registered, just as the cable must not count as
        // open.
        EXPECT_EQ(GetPausePort(), nullptr);
    }
}

}  // namespace
