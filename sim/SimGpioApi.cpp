/*
 * Turns GPIO line calls into TAP edges on a simulated board. Opening the chip loads the options
 * and the board, a request fixes the outputs and the input, and each later set compares old and
 * new levels to find the edges to pass on. Sets and reads go through one check that advances the
 * clock and can make the chip disappear. Closing saves the board with a summary, and the next
 * successful open restarts time and counters at 0.
 */
#include "sim/SimGpioApi.h"

#include <algorithm>
#include <cstdio>

#include "sim/LoadSimBoard.h"

SimGpioApi::SimGpioApi(std::string fcd, GpioSettings lines) : fcdPath(std::move(fcd)), wiring(std::move(lines)) {}

int SimGpioApi::Refuse(const char* text) {
    error = text;
    return -1;
}

int SimGpioApi::OpenChip(const std::string& name) {
    CloseChip();
    std::string reason;
    // Back to the defaults first, since absent keys keep what is there and would otherwise inherit
    // values from an earlier open.
    options = SimGpioOptions{};
    if (LoadSimGpioOptions(fcdPath, options, reason) != 0) {
        error = "simulated board: " + reason;
        return -1;
    }
    // The names gpiod_chip_open_lookup takes for the one chip there is.
    const std::string number = options.chip.substr(std::min(options.chip.size(), sizeof "gpiochip" - 1));
    // "gpiochip0" can be opened by that name, as "/dev/gpiochip0" or as "0". The min above keeps
    // substr from throwing when the configured name is shorter than the prefix.
    if (name != options.chip && name != "/dev/" + options.chip && name != number) return Refuse("No such file or directory");
    if (LoadSimBoard(fcdPath, board, imagePath, logPath, reason) != 0) {
        error = "simulated board: " + reason;
        return -1;
    }
    open = true;
    nowUs = sets = gets = pauseUs = srstAssertions = calls = 0;
    return 0;
}

bool SimGpioApi::LineIsUsed(unsigned offset, std::string& consumer) {
    consumer.clear();
    if (!open || static_cast<int>(offset) != options.heldLine) return false;
    consumer = options.heldBy;
    return true;
}

int SimGpioApi::RequestLines(std::span<const unsigned> outputs, std::span<const int> levels, unsigned in,
                             const std::string&) {
    // Cleared before the checks, so a refused request leaves no outputs from an earlier one.
    requested.clear();
    if (!open) return Refuse("Bad file descriptor");
    if (levels.size() != outputs.size()) return Refuse("Invalid argument");
    for (const unsigned offset : outputs)
        if (offset >= options.lines || static_cast<int>(offset) == options.heldLine) return Refuse("Device or resource busy");
    if (in >= options.lines || static_cast<int>(in) == options.heldLine) return Refuse("Device or resource busy");
    requested.assign(outputs.begin(), outputs.end());
    // Lines count as low before the request, so a first TCK level of 1 is a rising edge to
    // SetOutputs.
    current.assign(levels.size(), 0);
    input = static_cast<int>(in);
    // The request drives the lines to their first levels.
    return SetOutputs(levels);
}

// The -1 for a line that is no output matters to SetOutputs: an unwired TRST is then not 0, and so
// does not hold the TAP in reset.
int SimGpioApi::Level(int offset) const {
    for (size_t i = 0; i < requested.size(); ++i)
        if (static_cast<int>(requested[i]) == offset) return current[i];
    return -1;
}

bool SimGpioApi::Gone() {
    ++calls;
    nowUs += kCallUs;
    // With failAfter 3, calls 1 to 3 work and the fourth and later ones fail; failed calls still
    // cost time.
    if (options.failAfter != 0 && calls > options.failAfter) {
        error = "No such device";
        return true;
    }
    return false;
}

int SimGpioApi::SetOutputs(std::span<const int> levels) {
    if (!open || requested.empty() || levels.size() != requested.size()) return Refuse("Invalid argument");
    if (Gone()) return -1;
    ++sets;
    const int oldTck = Level(wiring.tck), oldTrst = Level(wiring.trst), oldSrst = Level(wiring.srst);
    // All levels change before any edge is passed on, so TMS and TDI set in the same call as a
    // rising TCK are sampled with their new values.
    for (size_t i = 0; i < levels.size(); ++i) current[i] = levels[i] != 0 ? 1 : 0;
    const int tck = Level(wiring.tck), trst = Level(wiring.trst), srst = Level(wiring.srst);
    if (trst == 0 && oldTrst != 0) board->TrstLow(nowUs);
    if (srst == 0 && oldSrst != 0) ++srstAssertions;
    // While TRST is low, clock edges do not reach the board.
    if (trst != 0) {
        if (tck == 1 && oldTck == 0)
            board->TckRising(nowUs, Level(wiring.tms) == 1 ? 1 : 0, Level(wiring.tdi) == 1 ? 1 : 0);
        else if (tck == 0 && oldTck == 1)
            board->TckFalling(nowUs);
    }
    return 0;
}

int SimGpioApi::GetInput() {
    if (!open || input < 0) return Refuse("Invalid argument");
    if (Gone()) return -1;
    ++gets;
    // An input wired to something other than TDO reads back the output on the same line, or 0 when
    // there is none.
    if (input != wiring.tdo) return Level(input) == 1 ? 1 : 0;
    return board->TdoLevel() != 0 ? 1 : 0;
}

void SimGpioApi::SleepUs(uint64_t us) {
    nowUs += us;
    if (us >= 1000) pauseUs += us;
    // Lets the board's time pass without a clock edge.
    if (board) board->AdvanceTo(nowUs);
}

// The end state is checked and the report made while the board still exists. Repeated calls only
// clear the request.
void SimGpioApi::CloseChip() {
    requested.clear();
    if (!open) return;
    board->CheckEndState();
    SaveSimBoard(*board, imagePath, logPath, Report());
    board.reset();
    open = false;
}

std::string SimGpioApi::Report() const {
    char line[256];
    std::snprintf(line, sizeof line,
                  "gpio summary: %llu line sets, %llu line reads, %llu us projected, %llu us in pauses, %llu SRST "
                  "assertions\n",
                  static_cast<unsigned long long>(sets), static_cast<unsigned long long>(gets),
                  static_cast<unsigned long long>(nowUs), static_cast<unsigned long long>(pauseUs),
                  static_cast<unsigned long long>(srstAssertions));
    return line;
}

int SimGpioApi::Persist(std::string& reason) { return board ? PersistSimBoard(*board, imagePath, reason) : 0; }
