// The parport and ppdev back ends through their system-call seams (no real port is touched), and
// the parport refusal on the real system where it can be provoked safely.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <linux/ppdev.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/BitBangRig.h"
#include "platform/ParportIo.h"
#include "platform/Pause.h"
#include "platform/PpdevIo.h"

namespace {

// Puts fake system calls beneath PpdevIo and ParportIo, which record each call as text in a script
// that the test compares with the expected list. The back end owns its fake, while the script is
// shared, so the record outlives both. Many tests therefore keep the back end in an inner block:
// its destructor has run, and added its calls, before the comparison. The last test uses the real
// system calls in a child process instead.
std::string RequestName(unsigned long request) {
    switch (request) {
        case PPCLAIM: return "claim";
        case PPRELEASE: return "release";
        case PPEXCL: return "excl";
        case PPWDATA: return "wdata";
        case PPRDATA: return "rdata";
        case PPRSTATUS: return "rstatus";
        case PPWCONTROL: return "wcontrol";
        case PPRCONTROL: return "rcontrol";
        default: return "ioctl?";
    }
}

// Records the calls as text and fails the ones it is told to.
struct PpdevScript {
    std::vector<std::string> calls;
    int openErrno = 0;        // non-zero: open fails with it
    int claimErrno = 0;       // non-zero: PPCLAIM fails with it
    int writeErrno = 0;       // non-zero: PPWDATA fails with it
    // The byte that PPRSTATUS hands back, so a status read is expected to give 0x10.
    unsigned char status = 0x10;
    // Open adds one and Close takes one away: above 0 at the end means a leaked descriptor, below
    // 0 one closed twice.
    int openDescriptors = 0;
};

// Answers as the kernel does: 0 or a descriptor on success, -1 with errno set on failure.
class FakePpdev : public PpdevSystem {
public:
    explicit FakePpdev(std::shared_ptr<PpdevScript> s) : script(std::move(s)) {}
    int Open(const char* path, int flags) override {
        script->calls.push_back(std::string("open ") + path + (flags == O_RDWR ? " rw" : " ?"));
        if (script->openErrno != 0) {
            errno = script->openErrno;
            return -1;
        }
        ++script->openDescriptors;
        // 7 is the one descriptor handed out. Ioctl and Close compare theirs with it, so a wrong
        // one changes the recorded text and fails the comparison.
        return 7;
    }
    int Ioctl(int fd, unsigned long request, void* arg) override {
        std::string call = RequestName(request);
        if (fd != 7) call += " on bad fd";
        auto* byte = static_cast<unsigned char*>(arg);
        // The argument is read only for the two requests that send a byte to the port; others,
        // such as the claim, need not point at one.
        if (request == PPWDATA || request == PPWCONTROL) {
            char value[8];
            std::snprintf(value, sizeof value, " %02X", *byte);
            call += value;
        }
        // Recorded before a failure is decided, so a refused claim still appears in the list.
        script->calls.push_back(call);
        if (request == PPCLAIM && script->claimErrno != 0) return Fail(script->claimErrno);
        if (request == PPWDATA && script->writeErrno != 0) return Fail(script->writeErrno);
        if (request == PPRSTATUS) *byte = script->status;
        // Differs from the status byte, so a read sent to the wrong register shows in the value.
        if (request == PPRDATA || request == PPRCONTROL) *byte = 0x5A;
        return 0;
    }
    int Close(int fd) override {
        script->calls.push_back(fd == 7 ? "close" : "close bad fd");
        --script->openDescriptors;
        return 0;
    }

private:
    static int Fail(int err) {
        errno = err;
        return -1;
    }
    std::shared_ptr<PpdevScript> script;
};

using Calls = std::vector<std::string>;

TEST(PpdevIo, ClaimsWritesReadsThenReleasesAndCloses) {
    auto script = std::make_shared<PpdevScript>();
    {
        PpdevIo io("/dev/parport3", std::make_unique<FakePpdev>(script));
        io.Write(0x378, 0x46);  // before Open: nothing
        std::string reason;
        ASSERT_EQ(io.Open(reason), 0) << reason;
        io.Write(0x378, 0x46);
        EXPECT_EQ(io.Read(0x379), 0x10);
        io.Write(0x37A, 0x0C);
        EXPECT_EQ(io.Read(0x37A), 0x5A);
        io.Write(0x379, 0xFF);  // status register: read-only, ignored
        io.Write(0x3BC, 0xFF);  // not the cable's port: ignored
        // An address outside the cable's three registers reads as 0 and makes no system call.
        EXPECT_EQ(io.Read(0x278), 0);
        EXPECT_EQ(io.Failed(), 0);
        io.Close();
        io.Close();  // a second Close gives back nothing twice
    }
    // Address 0x378 becomes the data request, 0x379 the status and 0x37A the control. The ignored
    // writes, the foreign read and the second Close leave no entry.
    EXPECT_EQ(script->calls, (Calls{"open /dev/parport3 rw", "claim", "wdata 46", "rstatus",
                                    "wcontrol 0C", "rcontrol", "release", "close"}));
    EXPECT_EQ(script->openDescriptors, 0);
}

TEST(PpdevIo, DestructorGivesThePortBack) {
    auto script = std::make_shared<PpdevScript>();
    {
        // Close is not called here, so the release and the close must both come from the
        // destructor.
        PpdevIo io("/dev/parport0", std::make_unique<FakePpdev>(script));
        std::string reason;
        ASSERT_EQ(io.Open(reason), 0);
    }
    EXPECT_EQ(script->calls, (Calls{"open /dev/parport0 rw", "claim", "release", "close"}));
    EXPECT_EQ(script->openDescriptors, 0);
}

TEST(PpdevIo, OpenFailures) {
    struct Case {
        int openErrno, claimErrno;
        Calls calls;
        std::vector<std::string> mentions;
    } cases[] = {
        {ENOENT, 0, {"open /dev/parport0 rw"}, {"/dev/parport0", "No such file or directory"}},
        {EACCES, 0, {"open /dev/parport0 rw"}, {"/dev/parport0", "Permission denied", "group lp"}},
        {0, EBUSY, {"open /dev/parport0 rw", "claim", "close"}, {"claim", "/dev/parport0", "busy"}},
    };
    for (const Case& c : cases) {
        // The second mention names the case in a failure message, so each case needs at least two.
        SCOPED_TRACE(c.mentions[1]);
        auto script = std::make_shared<PpdevScript>();
        script->openErrno = c.openErrno;
        script->claimErrno = c.claimErrno;
        {
            PpdevIo io("/dev/parport0", std::make_unique<FakePpdev>(script));
            std::string reason;
            EXPECT_NE(io.Open(reason), 0);
            for (const std::string& m : c.mentions)
                EXPECT_NE(reason.find(m), std::string::npos) << reason;
            io.Write(0x378, 0x04);  // a failed open moves nothing
            EXPECT_EQ(io.Read(0x379), 0);
        }
        // After a refused claim the descriptor is closed but the port is not released, since it
        // was never held.
        EXPECT_EQ(script->calls, c.calls);
        EXPECT_EQ(script->openDescriptors, 0);
    }
}

TEST(PpdevIo, FailedWriteIsSticky) {
    auto script = std::make_shared<PpdevScript>();
    PpdevIo io("/dev/parport0", std::make_unique<FakePpdev>(script));
    std::string reason;
    ASSERT_EQ(io.Open(reason), 0);
    script->writeErrno = EIO;
    io.Write(0x378, 0x04);
    // The next write succeeds, yet Failed must go on reporting the earlier error.
    script->writeErrno = 0;
    io.Write(0x378, 0x04);
    EXPECT_NE(io.Failed(), 0);
}

// The cable over ppdev: the refusal reaches the user, and a teardown leaves nothing claimed.
TEST(PpdevIo, UnderTheCable) {
    auto script = std::make_shared<PpdevScript>();
    script->claimErrno = EBUSY;
    {
        BitBangRig jtag;
        jtag.SetPortIo(std::make_unique<PpdevIo>("/dev/parport0", std::make_unique<FakePpdev>(script)));
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(jtag.Open(0), 1);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(out.starts_with("\n[Setup JTAG Port]\nCannot open JTAG port: cannot claim"));
        EXPECT_TRUE(out.ends_with(" !\n")) << out;
        EXPECT_EQ(script->openDescriptors, 0);

        // The same rig and back end are opened again after the refusal. Clearing the record makes
        // the list below cover the second attempt only.
        script->calls.clear();
        script->claimErrno = 0;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(jtag.Open(0), 0);
        ::testing::internal::GetCapturedStdout();
        // The script's status byte comes back through the cable. In the list below the data byte
        // goes 04, 05, 04: its lowest bit is raised and lowered once.
        EXPECT_EQ(jtag.ClockTap(0, 0, 1, 1), 0x10);
        EXPECT_EQ(GetPausePort(), jtag.Io());
    }
    EXPECT_EQ(script->calls, (Calls{"open /dev/parport0 rw", "claim", "wdata 04", "rstatus",
                                    "wdata 05", "wdata 04", "release", "close"}));
    EXPECT_EQ(script->openDescriptors, 0);
    // Once the rig is gone the pause port must be cleared, or it would point at a destroyed
    // object.
    EXPECT_EQ(GetPausePort(), nullptr);
}

struct ParportScript {
    std::vector<std::string> calls;
    // Non-zero: asking for the ports fails with it.
    int iopermErrno = 0;
};

class FakeParport : public ParportSystem {
public:
    explicit FakeParport(std::shared_ptr<ParportScript> s) : script(std::move(s)) {}
    int Ioperm(unsigned long from, unsigned long count, int on) override {
        // First port in hex, count in decimal, then 1 to ask or 0 to give back: "ioperm 278 3 1".
        Record("ioperm %lX %lu %d", from, count, on);
        // Only a request for ports can fail; giving them back succeeds even with an error set.
        if (on && script->iopermErrno != 0) {
            errno = script->iopermErrno;
            return -1;
        }
        return 0;
    }
    void Outb(unsigned char value, unsigned short port) override { Record("out %X %02X", port, value); }
    unsigned char Inb(unsigned short port) override {
        Record("in %X", port);
        return 0x10;
    }

private:
    // Arguments must match the format, as snprintf cannot check them here. Text beyond 63
    // characters would be cut.
    template <typename... Args>
    void Record(const char* format, Args... args) {
        char text[64];
        std::snprintf(text, sizeof text, format, args...);
        script->calls.push_back(text);
    }
    std::shared_ptr<ParportScript> script;
};

TEST(ParportIo, RelocatesTheCableAddressesToItsBase) {
    auto script = std::make_shared<ParportScript>();
    {
        // The offset from 0x378 is added to this base: 0x379 becomes 0x278 + 1 = 0x279, and 0x37A
        // becomes 0x27A.
        ParportIo io(0x278, std::make_unique<FakeParport>(script));
        io.Write(0x378, 0x04);  // before Open: nothing
        std::string reason;
        ASSERT_EQ(io.Open(reason), 0) << reason;
        io.Write(0x378, 0x46);
        EXPECT_EQ(io.Read(0x379), 0x10);
        io.Write(0x37A, 0x0C);
        io.Write(0x379, 0xFF);  // status register: read-only, ignored
        io.Write(0x37B, 0xFF);  // beyond the granted ports: ignored
        io.Write(0x278, 0xFF);  // the cable's addresses are always relative to 0x378
        EXPECT_EQ(io.Read(0x377), 0);
    }
    // The last entry comes from the destructor, as the test never calls Close.
    EXPECT_EQ(script->calls, (Calls{"ioperm 278 3 1", "out 278 46", "in 279", "out 27A 0C",
                                    "ioperm 278 3 0"}));
}

TEST(ParportIo, Refusals) {
    // An empty call list means the base is refused before the system is asked. Three ports are
    // needed from each base, so 0xCF6 is refused because its last port is 0xCF8, and 0xFFFE
    // because it would end at 0x10000, past the 16-bit port range.
    struct Case {
        uint16_t base;
        int iopermErrno;
        Calls calls;
        const char* mentions;
    } cases[] = {
        {0x378, EPERM, {"ioperm 378 3 1"}, "0x378-0x37A (Operation not permitted); run as root, or use Driver=ppdev"},
        {0x378, ENOSYS, {"ioperm 378 3 1"}, "not available on this machine"},
        {0xFFFE, 0, {}, "0xFFFE-0x10000"},
        // The system board's own ports and those whose three ports would reach them: never asked for.
        {0x20, 0, {}, "the I/O ports 0x20-0x22 reach the system board's own ports below 0x100"},
        {0x60, 0, {}, "the I/O ports 0x60-0x62 reach the system board's own ports below 0x100"},
        {0x70, 0, {}, "the I/O ports 0x70-0x72 reach the system board's own ports below 0x100"},
        {0x0, 0, {}, "the I/O ports 0x0-0x2 reach the system board's own ports below 0x100"},
        {0xFF, 0, {}, "the I/O ports 0xFF-0x101 reach the system board's own ports below 0x100"},
        {0xCF8, 0, {}, "the I/O ports 0xCF8-0xCFA reach the PCI configuration ports 0xCF8-0xCFF; check Address"},
        {0xCF6, 0, {}, "the I/O ports 0xCF6-0xCF8 reach the PCI configuration ports"},
        {0xCFF, 0, {}, "the I/O ports 0xCFF-0xD01 reach the PCI configuration ports"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentions);
        auto script = std::make_shared<ParportScript>();
        script->iopermErrno = c.iopermErrno;
        {
            ParportIo io(c.base, std::make_unique<FakeParport>(script));
            std::string reason;
            EXPECT_NE(io.Open(reason), 0);
            EXPECT_NE(reason.find(c.mentions), std::string::npos) << reason;
            // After a refusal, neither the write nor Close nor the destructor may add a call.
            io.Write(0x378, 0x04);
            io.Close();
        }
        EXPECT_EQ(script->calls, c.calls);  // nothing written, nothing to give back
    }
}

// Ports next to the refused ranges, and the bases of PCI and PCIe parallel-port cards.
TEST(ParportIo, BasesOutsideTheSystemBoardsPortsAreAskedFor) {
    // The edges are exact: 0xCF5 ends at 0xCF7, just below the PCI ports, 0xD00 starts just above
    // them, and 0xFFFD ends on the last port, 0xFFFF.
    for (const uint16_t base : {0x100, 0x278, 0x378, 0x3BC, 0xCF5, 0xD00, 0xD010, 0xE800, 0xFFFD}) {
        auto script = std::make_shared<ParportScript>();
        ParportIo io(base, std::make_unique<FakeParport>(script));
        std::string reason;
        EXPECT_EQ(io.Open(reason), 0) << std::hex << base << ": " << reason;
        io.Close();
        char grant[32];
        std::snprintf(grant, sizeof grant, "ioperm %X 3 1", base);
        // Checked first because front() on an empty vector is undefined.
        ASSERT_FALSE(script->calls.empty());
        EXPECT_EQ(script->calls.front(), grant);
    }
}

// The real ioperm refused to an unprivileged process. Runs in a forked child that drops root;
// the child only asks for the ports and never writes one.
TEST(ParportIo, RealRefusalWithoutPrivilege) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group. Status 77 tells the parent to skip the test.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
        if (geteuid() == 0) _exit(77);
        ParportIo io(0x378);
        std::string reason;
        if (io.Open(reason) == 0) {
            io.Close();
            _exit(1);
        }
        // Refused (EPERM), or not offered by this kernel or machine at all (ENOSYS).
        const bool explained = reason.find("0x378-0x37A") != std::string::npos &&
                               reason.find("Driver=ppdev") != std::string::npos;
        // The child leaves through _exit, so it neither returns into the test runner nor flushes
        // output buffers copied from the parent.
        _exit(explained ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended normally and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot drop privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: ports granted without privilege, 2: unclear reason";
}

}  // namespace
