#pragma once
// The XVC cable's keys of the FCD section "Cable": the server and the TCK it is asked for.
#include <cstdint>
#include <string>

struct XvcSettings {
    static constexpr int kDefaultPort = 2542;
    std::string host = "127.0.0.1";
    int port = kDefaultPort;
    uint32_t frequencyHz = 10000000;  // asked of the server with settck:
};
