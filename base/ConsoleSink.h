#pragma once
// Where the console's text goes. The default writes to standard output.
#include <string_view>

class ConsoleSink {
public:
    ConsoleSink() = default;
    ConsoleSink(const ConsoleSink&) = delete;
    ConsoleSink& operator=(const ConsoleSink&) = delete;
    virtual ~ConsoleSink() = default;

    virtual void Write(std::string_view text) = 0;
    virtual void Flush() {}
};
