#include "app/RunMain.h"

#include <cstdio>
#include <optional>

#include "app/ParseOptions.h"
#include "app/PrintBanner.h"
#include "app/PrintHelp.h"
#include "base/Console.h"
#include "app/PrintUsage.h"
#include "app/RunCommand.h"
#include "app/RunOptions.h"
#include "app/RunReport.h"
#include "app/SerialNumber.h"
#include "app/TerminalProgress.h"
#include "platform/Beep.h"
#include "platform/StopSignals.h"
#include "setup/FlashProgrammer.h"

namespace {
// The status a shell sees for a run that returned `status`.
int ShellStatus(int status) { return status < 0 ? 255 : status; }

// W and A with a [Serial] section: the run's number is taken before anything is touched, and
// the data is verified, so the counter moves on only for a board that holds its number.
int TakeSerial() {
    const char letter = static_cast<char>(runOptions.command | 0x20);
    const bool writes = letter == 'w' || letter == 'a';
    if (!writes && !(letter == 'v' && runOptions.serialGiven)) return 0;
    SerialSettings settings;
    if (ReadSerialSettings(runOptions.fcdPath, settings) != 0) return 1;
    if (!settings.present) {
        if (!runOptions.serialGiven) return 0;
        // A number asked for and neither written nor checked would make a false success.
        PrintMessage("\n[Serial]\nOption --serial needs a [Serial] section in the FCD file - " + runOptions.fcdPath +
                         " !\n",
                     0);
        return 1;
    }
    if (writes) runOptions.verify = true;
    return runSerial.Take(settings, runOptions.serialGiven, runOptions.serialValue);
}
}  // namespace

int RunMain(int argc, const char* const argv[], const CableMaker& makeCable) {
    if (argc >= 2 && AsksForHelp(argv[1])) {
        PrintHelp();
        return 0;
    }
    if (argc >= 2 && AsksForVersion(argv[1])) {
        PrintVersion();
        return 0;
    }
    PrintBanner();
    if (ParseOptions(argc, argv) != 0) {
        PrintUsage();
        return -1;
    }
    SetDebugMode(runOptions.debugMode);
    // The run's record watches the console from here on; the serial number starts untaken.
    RunReport runReport;
    if (!runOptions.reportPath.empty()) runReport.Begin(runOptions.reportPath);
    runSerial = SerialNumber();
    // Ctrl-C (or SIGTERM) stops the command at its next word or block; the programmer's
    // teardown then runs as after any other end, so the board is left safe and released.
    InstallStopSignals();
    // The programmer's teardown runs when it goes, after the final status line.
    FlashProgrammer programmer;
    programmer.operations.SetStopFlag(&StopFlag());
    programmer.spiOperations.SetStopFlag(&StopFlag());
    // On a terminal, a progress line in place of the bare percentage.
    std::optional<TerminalProgress> display;
    if (StdoutIsTerminal()) {
        display.emplace();
        const auto show = [&display](const FlashProgress& p) { display->Show(p); };
        programmer.operations.SetProgress(show);
        programmer.spiOperations.SetProgress(show);
    }
    if (makeCable) programmer.SetCable(makeCable());
    programmer.listDeviceBeforeFlash = (runOptions.command | 0x20) == 't';
    int status = programmer.Setup(runOptions.fcdPath);
    if (status == 0 && !StopRequested()) status = TakeSerial();
    if (status == 0 && !StopRequested()) status = RunCommand(programmer);
    // A board that could not keep its flash (the simulated board's image) fails the run.
    if (programmer.PersistCable(status == 0 && !StopRequested()) != 0 && status == 0) status = 1;
    // The counter moves on only after a verified success.
    if (status == 0 && !StopRequested() && runSerial.Advance() != 0) status = 1;
    if (runSerial.Taken()) runReport.SetSerial(runSerial.Value(), runSerial.Bytes(), runSerial.Settings().address);
    if (StopRequested()) {
        PrintMessage("\nInterrupted !\n*** STOP ***\n", 0);
        ConsoleFlush();
        runReport.Write(&programmer, kInterruptedStatus, true);
        return kInterruptedStatus;
    }
    // The record is in place before the final line: a run whose record cannot be written fails.
    if (runReport.Write(&programmer, status == 0 ? 0 : ShellStatus(status), false) != 0 && status == 0) status = 1;
    runSerial = SerialNumber();  // the counter's lock goes
    if (status == 0) {
        PrintMessage("\n>>> SUCCESS <<<\n", 0);
        return 0;
    }
    PrintMessage("*** STOP ***\n", 0);
    ConsoleFlush();  // the user sees the stop before the beep's wait
    Beep(200, 100);
    return status;
}
