#include "app/RunMain.h"

#include <cstdio>

#include "app/ParseOptions.h"
#include "app/PrintBanner.h"
#include "app/PrintHelp.h"
#include "base/Console.h"
#include "app/PrintUsage.h"
#include "app/RunCommand.h"
#include "app/RunOptions.h"
#include "platform/Beep.h"
#include "setup/FlashProgrammer.h"

int RunMain(int argc, const char* const argv[], const PortIoMaker& cableBackEnd) {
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
    // The programmer's teardown runs when it goes, after the final status line.
    FlashProgrammer programmer;
    if (cableBackEnd) programmer.cable.SetPortIo(cableBackEnd());
    int status = programmer.Setup(runOptions.fcdPath);
    if (status == 0) status = RunCommand(programmer);
    // A board that could not keep its flash (the simulated board's image) fails the run.
    if (programmer.PersistCable() != 0 && status == 0) status = 1;
    if (status == 0) {
        PrintMessage("\n>>> SUCCESS <<<\n", 0);
        return 0;
    }
    PrintMessage("*** STOP ***\n", 0);
    ConsoleFlush();  // the user sees the stop before the beep's wait
    Beep(200, 100);
    return status;
}
