/*
 * Passes text to one current sink; PrintMessage first drops what the level rules out. The sink
 * pointer starts at the standard output sink and never becomes null, so it is used unchecked. An
 * installed sink is not owned and must stay alive until it is replaced.
 */
#include "base/Console.h"

#include <cstdio>
#include <cstring>

#include "base/ConsoleSink.h"

namespace {
class StdoutSink : public ConsoleSink {
public:
    void Write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }
    void Flush() override { std::fflush(stdout); }
};

StdoutSink stdoutSink;
ConsoleSink* sink = &stdoutSink;
bool debugMode = false;
}  // namespace

void PrintMessage(const char* text, int level) {
    if (text == nullptr) return;
    if (level > 0 && !debugMode) return;
    sink->Write(std::string_view(text, std::strlen(text)));
}

void PrintMessage(std::string text, int level) {
    if (level > 0 && !debugMode) return;
    sink->Write(text);
}

void ConsoleWrite(std::string_view text) { sink->Write(text); }
void ConsoleFlush() { sink->Flush(); }

void SetDebugMode(bool on) { debugMode = on; }
bool DebugMode() { return debugMode; }

// Standard output is reported as null, so the result can be handed back here later to restore it.
ConsoleSink* SetConsoleSink(ConsoleSink* newSink) {
    ConsoleSink* old = sink;
    sink = newSink != nullptr ? newSink : &stdoutSink;
    return old == &stdoutSink ? nullptr : old;
}
