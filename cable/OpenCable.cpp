/*
 * Sets the reset lines before the cable opens, and on failure closes it before reporting, with a
 * fallback reason when Open gives none.
 */
#include "cable/OpenCable.h"

#include <string>

#include "base/Console.h"
#include "cable/JtagCable.h"

int OpenCable(JtagCable& cable, int resetOption) {
    PrintMessage("\n[Setup JTAG Port]\n", 0);
    cable.ResetControl(resetOption, true);
    std::string reason;
    if (cable.Open(reason) != 0) {
        cable.Close();
        if (reason.empty()) reason = "the cable refused";
        PrintMessage("Cannot open JTAG port: " + reason + " !\n", 0);
        return 1;
    }
    return 0;
}
