#pragma once
// A run of a built program that the test talks to while it runs: its output read as it comes
// (through a pipe, or a pseudo-terminal so that the program sees a terminal), signals sent to it
// once some text has appeared.
#include <string>
#include <vector>

class LiveRun {
public:
    LiveRun(const std::string& binary, const std::vector<std::string>& args, const std::string& workDir,
            bool terminal);
    ~LiveRun();
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // Reads until the output holds `text` after position `from`; false when the program ended
    // first (or nothing came for two minutes).
    bool WaitFor(const std::string& text, size_t from = 0);
    void Signal(int signalNumber);
    // Waits until the program has taken `signalNumber` (it no longer waits pending, as Linux
    // shows in /proc), so that the next one of the same kind is not merged with it; bounded to
    // ten seconds. False when it did not happen.
    bool SignalTaken(int signalNumber);
    // Reads the rest and waits for the end. The exit status as a shell sees it.
    int Finish();

    const std::string& Output() const { return out; }

private:
    bool ReadSome();

    int pid = -1;
    int fd = -1;
    bool ended = false;
    std::string out;
};
