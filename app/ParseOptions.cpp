#include "app/ParseOptions.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Console.h"
#include "app/RunOptions.h"
#include "base/Text.h"

namespace {

}  // namespace

int ParseOptions(int argc, const char* const argv[]) {
    runOptions.debugMode = false;
    runOptions.verify = false;
    runOptions.dataPath = "./zembo.bin";
    runOptions.fcdPath = "./default.fcd";
    runOptions.start = 0;
    runOptions.length = -1;

    if (argc < 2) {
        PrintMessage("Too few parameters !\n\n", 0);
        return 1;
    }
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
        switch (std::tolower(static_cast<unsigned char>(option[1]))) {
            case 'c': runOptions.fcdPath = value; break;
            case 'f': runOptions.dataPath = value; break;
            case 's': runOptions.start = ParseDecimal(value); break;
            default: runOptions.length = ParseDecimal(value); break;
        }
    }

    PrintMessage("FCD File:" + runOptions.fcdPath + "\t\tData File:" + runOptions.dataPath + "\n", 0);
    return 0;
}
