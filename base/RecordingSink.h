#pragma once
// A console sink for tests: it keeps everything printed while it exists and puts the previous
// sink back when it goes.
#include <string>
#include <string_view>

#include "base/ConsoleSink.h"

class RecordingSink : public ConsoleSink {
public:
    RecordingSink();
    ~RecordingSink() override;

    void Write(std::string_view text) override { text_ += text; }
    // What was printed so far.
    const std::string& Text() const { return text_; }
    // What was printed so far, which is then forgotten.
    std::string Take();

private:
    ConsoleSink* previous;
    std::string text_;
};
