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
#include "app/TerminalProgress.h"
#include "platform/Beep.h"
#include "platform/StopSignals.h"
#include "setup/FlashProgrammer.h"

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
    // Ctrl-C (or SIGTERM) stops the command at its next word or block; the programmer's
    // teardown then runs as after any other end, so the board is left safe and released.
    InstallStopSignals();
    // The programmer's teardown runs when it goes, after the final status line.
    FlashProgrammer programmer;
    programmer.operations.SetStopFlag(&StopFlag());
    // On a terminal, a progress line in place of the bare percentage.
    std::optional<TerminalProgress> display;
    if (StdoutIsTerminal()) {
        display.emplace();
        programmer.operations.SetProgress([&display](const FlashProgress& p) { display->Show(p); });
    }
    if (makeCable) programmer.SetCable(makeCable());
    int status = programmer.Setup(runOptions.fcdPath);
    if (status == 0 && !StopRequested()) status = RunCommand(programmer);
    // A board that could not keep its flash (the simulated board's image) fails the run.
    if (programmer.PersistCable() != 0 && status == 0) status = 1;
    if (StopRequested()) {
        PrintMessage("\nInterrupted !\n*** STOP ***\n", 0);
        ConsoleFlush();
        return kInterruptedStatus;
    }
    if (status == 0) {
        PrintMessage("\n>>> SUCCESS <<<\n", 0);
        return 0;
    }
    PrintMessage("*** STOP ***\n", 0);
    ConsoleFlush();  // the user sees the stop before the beep's wait
    Beep(200, 100);
    return status;
}
