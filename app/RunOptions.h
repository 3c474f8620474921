#pragma once
// The values taken from the command line; one instance for the whole run.
#include <cstdint>
#include <string>

struct RunOptions {
    char command = 0;
    bool debugMode = false;
    bool verify = false;
    std::string fcdPath = "./default.fcd";
    std::string dataPath = "./zembo.bin";
    int32_t start = 0;
    int32_t length = -1;  // -1: not given
    int32_t end = 0;
    std::string reportPath;  // --report: the run's record goes there; empty: none
    // --serial: the serial number to use instead of the [Serial] counter's next one
    bool serialGiven = false;
    uint64_t serialValue = 0;
};

extern RunOptions runOptions;
