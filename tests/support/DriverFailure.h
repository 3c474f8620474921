#pragma once
// One case of a driver's failure table: an FCD key that makes the cable (or its emulation)
// refuse or fail, and the line the run prints before "*** STOP ***".
#include <gtest/gtest.h>

#include <string>

struct DriverFailure {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    const char* message;

    // The case's name as GoogleTest shows it.
    static std::string Named(const testing::TestParamInfo<DriverFailure>& info) { return info.param.name; }
};
