#pragma once
// A scratch copy of the demo board for runs of the built tool: its own FCD file (the demo's,
// with the BSDL path made absolute and its own flash image and board log), its own data files,
// and helpers to run a command and look at the outcome.
#include <cstdint>
#include <string>
#include <vector>

#include "support/RunBinary.h"

// `text` with key=value set in [section]: the first matching line is replaced, or the line is
// added at the end of the section (or of a new section). Names compare ignoring case.
std::string SetIniValue(const std::string& text, const std::string& section,
                        const std::string& key, const std::string& value);

std::vector<uint8_t> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Bytes that differ from one another in every position of a small range.
std::vector<uint8_t> PatternBytes(size_t count, unsigned seed);
// The output from the first occurrence of `marker` on (empty when it does not occur).
std::string From(const std::string& output, const std::string& marker);
// The fault lines of a simulated board's log text, and its summary when that counts faults
// (empty when the board noted none).
std::string FaultsOfLog(const std::string& log);

class DemoBoard {
public:
    static constexpr int kFlashSize = 2 * 1024 * 1024;

    // True when the demo board's files are there.
    static bool Available();

    // `example`: the FCD file in examples/ the copy starts from; `bsdl`: its BSDL file there.
    explicit DemoBoard(const std::string& name, const std::string& example = "demo.fcd",
                       const std::string& bsdl = "demo.bsd");

    // Sets a key of the scratch FCD file (e.g. [Flash] EraseDelay, [Simulator] IdCode).
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // Removes every line of `key` from [section] of the scratch FCD file.
    void Remove(const std::string& section, const std::string& key);
    // Runs bsrflash with `args` and "-c <this board's FCD>" in the scratch directory.
    RunResult Run(std::vector<std::string> args);

    std::string File(const std::string& name) const { return dir.File(name); }
    std::string Fcd() const { return dir.File("board.fcd"); }
    std::string Image() const { return dir.File("flash.bin"); }
    std::string Log() const { return dir.File("board.log"); }
    // The flash image in chip order (empty before the first run that created it).
    std::vector<uint8_t> ImageBytes() const { return ReadBytes(Image()); }
    // What the board noted as faults in the last run (empty when none).
    std::string Faults() const;
    // True when the last run left the board's summary in its log.
    bool LogWritten() const;
    // Names in the scratch directory.
    std::vector<std::string> Entries() const;

private:
    ScratchDir dir;
    std::string fcdText;
};
