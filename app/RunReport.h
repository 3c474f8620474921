#pragma once
// The machine-readable record of one run (option --report FILE): what ran on what, the phases
// with their times and results, and how it ended. It watches the console for the run's section
// headings ("[Erase]", "[Write]" ...), so every phase the tool shows is a phase of the record;
// the lines the failing phase printed are the error text. The record is
// written once the final status is known, atomically (a fresh file put in place of the old),
// after a failure and after Ctrl-C too.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ConsoleSink.h"

class FlashProgrammer;

class RunReport : public ConsoleSink {
public:
    RunReport() = default;
    ~RunReport() override;
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // Starts watching the console (the text still goes where it went). Only once per run.
    void Begin(std::string path);
    bool Active() const { return !path.empty(); }

    // The serial number the run put into the image, the bytes it took there and their address.
    void SetSerial(uint64_t value, std::string bytes, int64_t address);

    // The whole record for a run that ended with `exitCode`; `interrupted` after Ctrl-C.
    std::string Json(const FlashProgrammer* programmer, int exitCode, bool interrupted) const;
    // Writes the record; 0, or 1 after a message naming the file.
    int Write(const FlashProgrammer* programmer, int exitCode, bool interrupted);

    void Write(std::string_view text) override;
    void Flush() override;

private:
    struct Phase {
        std::string name;
        double startMs = 0;
        double endMs = -1;  // -1 while it runs
    };
    double NowMs() const;
    void Line(std::string_view line);

    std::string path;
    ConsoleSink* previous = nullptr;
    bool installed = false;
    std::chrono::steady_clock::time_point started;
    std::string startedUtc;
    std::string partial;  // the line being printed
    std::vector<Phase> phases;
    // The lines the current phase printed (the error text when it is the one that failed).
    static constexpr size_t kPhaseLines = 32;
    std::vector<std::string> failures;
    size_t linesLeftOut = 0;
    bool haveSerial = false;
    uint64_t serialValue = 0;
    std::string serialText;
    int64_t serialAddress = 0;
};
