#include "app/RunCommand.h"

#include "app/PrintMessage.h"

int RunCommand() {
    PrintMessage("Commands not built yet !\n", 0);
    return 1;
}
