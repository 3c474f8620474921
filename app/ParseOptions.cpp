/*
 * Turns the command line into the shared runOptions in one pass from left to right. Defaults are
 * set first, so these settings do not carry over from an earlier call, and a repeated option takes
 * its last value. The first argument refused ends the pass with 1 while the options before it are
 * already stored, so runOptions is usable only after a 0.
 */
#include "app/ParseOptions.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Console.h"
#include "app/RunOptions.h"
#include "base/Text.h"

int ParseOptions(int argc, const char* const argv[]) {
    runOptions.debugMode = false;
    runOptions.verify = false;
    runOptions.dataPath = "./zembo.bin";
    runOptions.fcdPath = "./default.fcd";
    runOptions.start = 0;
    // -1 stands for no -l given; LoadRecords then takes the range from the records themselves.
    runOptions.length = -1;
    runOptions.reportPath.clear();
    runOptions.serialGiven = false;
    runOptions.serialValue = 0;

    if (argc < 2) {
        PrintMessage("Too few parameters !\n\n", 0);
        return 1;
    }
    // Only the first character counts, so "Write" and "W" are the same command.
    runOptions.command = argv[1][0];

    for (int i = 2; i < argc; ++i) {
        std::string_view option = argv[i];
        if (EqualNoCase(option, "-d")) {
            runOptions.debugMode = true;
            continue;
        }
        if (EqualNoCase(option, "-v")) {
            runOptions.verify = true;
            continue;
        }
        // Long options of the production line: the run's record, a serial number given.
        if (EqualNoCase(option, "--report") || EqualNoCase(option, "--serial")) {
            if (i + 1 >= argc) {
                PrintMessage("Missing value of option !\n\n", 0);
                return 1;
            }
            // Moving i on keeps the value from being read as an option, even when it starts with a
            // dash.
            const std::string value = argv[++i];
            if (EqualNoCase(option, "--report")) {
                if (value.empty()) {
                    PrintMessage("Bad value for option --report: an empty file name !\n\n", 0);
                    return 1;
                }
                runOptions.reportPath = value;
                continue;
            }
            uint64_t serial = 0;
            if (!ParseUnsigned64(value, serial, false)) {
                PrintMessage("Bad number for option --serial: " + value + " !\n\n", 0);
                return 1;
            }
            runOptions.serialGiven = true;
            runOptions.serialValue = serial;
            continue;
        }
        bool takesValue = EqualNoCase(option, "-c") || EqualNoCase(option, "-f") ||
                          EqualNoCase(option, "-s") || EqualNoCase(option, "-l");
        if (!takesValue) {
            PrintMessage("Unknown option !\n\n", 0);
            return 1;
        }
        if (i + 1 >= argc) {
            PrintMessage("Missing value of option !\n\n", 0);
            return 1;
        }
        const char* value = argv[++i];
        // option[1] exists because the option matched one of four two-character names.
        // Lower-casing lets -S and -s share a branch; once c and f are handled, only s and l are
        // left for the number below.
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(option[1])));
        if (letter == 'c') {
            runOptions.fcdPath = value;
            continue;
        }
        if (letter == 'f') {
            runOptions.dataPath = value;
            continue;
        }
        // Start and length: decimal or 0x hexadecimal, with nothing after the digits, so that a
        // typing slip cannot turn into address 0.
        int32_t number = 0;
        if (!ParseWholeNumber(value, number)) {
            PrintMessage("Bad number for option " + std::string(option) + ": " + value + " !\n\n", 0);
            return 1;
        }
        (letter == 's' ? runOptions.start : runOptions.length) = number;
    }

    PrintMessage("FCD File:" + runOptions.fcdPath + "\t\tData File:" + runOptions.dataPath + "\n", 0);
    return 0;
}
