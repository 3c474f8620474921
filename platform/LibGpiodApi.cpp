/*
 * Drives the lines of one GPIO chip through libgpiod. A chip is opened first, then the outputs are
 * requested as one bulk beside a single input, and levels are set and read until the lines are
 * released. The chip, the bulk and the input line are state that these steps share, and teardown
 * runs through them in reverse. Library failures are turned into text from errno, which
 * ErrorString hands out later.
 */
#include "platform/LibGpiodApi.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/HostClock.h"

#ifdef BSRFLASH_HAVE_LIBGPIOD
#include <gpiod.h>
#endif

#ifdef BSRFLASH_HAVE_LIBGPIOD
namespace {

class LibGpiodApi : public GpioApi {
public:
    ~LibGpiodApi() override {
        ReleaseLines();
        CloseChip();
    }
    int OpenChip(const std::string& name) override {
        CloseChip();
        // Cleared so that a lookup failing without setting errno is reported as EIO, not with a
        // stale reason.
        errno = 0;
        chip = gpiod_chip_open_lookup(name.c_str());
        return chip != nullptr ? 0 : Failure();
    }
    unsigned NumLines() override { return chip != nullptr ? gpiod_chip_num_lines(chip) : 0; }
    bool LineIsUsed(unsigned offset, std::string& consumer) override {
        consumer.clear();
        gpiod_line* line = chip != nullptr ? gpiod_chip_get_line(chip, offset) : nullptr;
        // A line that cannot be fetched also gives false, so false does not prove that the offset
        // exists.
        if (line == nullptr || !gpiod_line_is_used(line)) return false;
        const char* name = gpiod_line_consumer(line);
        if (name != nullptr) consumer = name;
        return true;
    }
    int RequestLines(std::span<const unsigned> outputs, std::span<const int> levels, unsigned input,
                     const std::string& consumer) override {
        // An earlier request is dropped even when the new arguments are then refused.
        ReleaseLines();
        if (chip == nullptr || outputs.size() > GPIOD_LINE_BULK_MAX_LINES || levels.size() != outputs.size()) {
            errno = EINVAL;
            return Failure();
        }
        gpiod_line_bulk_init(&bulk);
        for (const unsigned offset : outputs) {
            gpiod_line* line = gpiod_chip_get_line(chip, offset);
            // Nothing needs releasing here: the lines gathered so far were only looked up, not
            // requested.
            if (line == nullptr) return Failure();
            gpiod_line_bulk_add(&bulk, line);
        }
        if (gpiod_line_request_bulk_output(&bulk, consumer.c_str(), levels.data()) != 0) return Failure();
        // Set only once the whole bulk is granted, so ReleaseLines never releases lines that were
        // not obtained.
        bulkHeld = true;
        in = gpiod_chip_get_line(chip, input);
        if (in == nullptr || gpiod_line_request_input(in, consumer.c_str()) != 0) {
            // Releasing the outputs may change errno, so the input's own error is kept and put
            // back for Failure.
            const int saved = errno;
            in = nullptr;
            ReleaseLines();
            errno = saved;
            return Failure();
        }
        return 0;
    }
    int SetOutputs(std::span<const int> levels) override {
        // The library reads one level per requested line: with four outputs, a span of three would
        // be read past its end.
        if (!bulkHeld || levels.size() != bulk.num_lines) return -1;
        return gpiod_line_set_value_bulk(&bulk, levels.data()) == 0 ? 0 : Failure();
    }
    int GetInput() override {
        if (in == nullptr) return -1;
        const int value = gpiod_line_get_value(in);
        return value < 0 ? Failure() : value;
    }
    void ReleaseLines() override {
        if (in != nullptr) gpiod_line_release(in);
        in = nullptr;
        if (bulkHeld) gpiod_line_release_bulk(&bulk);
        bulkHeld = false;
    }
    void CloseChip() override {
        // The line pointers belong to the chip and are invalid once it is closed, so they go
        // first.
        ReleaseLines();
        if (chip != nullptr) gpiod_chip_close(chip);
        chip = nullptr;
    }
    std::string ErrorString() override { return error; }
    void SleepUs(uint64_t us) override { HostSleepUs(us); }

private:
    // Has to run directly after the failing call, before anything else can change errno.
    int Failure() {
        error = std::strerror(errno != 0 ? errno : EIO);
        return -1;
    }
    gpiod_chip* chip = nullptr;
    gpiod_line_bulk bulk{};
    bool bulkHeld = false;
    gpiod_line* in = nullptr;
    std::string error;
};

}  // namespace

bool LibGpiodAvailable() { return true; }
std::unique_ptr<GpioApi> MakeLibGpiodApi() { return std::make_unique<LibGpiodApi>(); }
#else
bool LibGpiodAvailable() { return false; }
std::unique_ptr<GpioApi> MakeLibGpiodApi() { return nullptr; }
#endif

std::string LibGpiodMissingReason() {
#ifdef _WIN32
    return "driver gpio drives the Linux GPIO character device and does not exist on Windows; use Driver=xvc "
           "with an XVC server on the board's computer, or Driver=remote";
#else
    return "driver gpio not available in this build (libgpiod was not found when it was configured)";
#endif
}
