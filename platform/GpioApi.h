#pragma once
// The calls of libgpiod (the Linux GPIO character device, the 1.6 API) the GPIO cable makes,
// behind an interface so that an emulated line set can stand in for the library.
#include <cstdint>
#include <span>
#include <string>

class GpioApi {
public:
    virtual ~GpioApi() = default;

    // gpiod_chip_open_lookup: a chip by name (gpiochip0), number, path or label. 0, or -1 with
    // ErrorString.
    virtual int OpenChip(const std::string& name) = 0;
    // gpiod_chip_num_lines of the open chip.
    virtual unsigned NumLines() = 0;
    // gpiod_chip_get_line, gpiod_line_is_used, gpiod_line_consumer: whether another user holds
    // the line, and its consumer name (empty when it gave none).
    virtual bool LineIsUsed(unsigned offset, std::string& consumer) = 0;
    // gpiod_line_request_bulk_output of `outputs` at `levels`, then gpiod_line_request_input of
    // `input`, all as `consumer`. 0, or -1 with ErrorString (nothing stays requested).
    virtual int RequestLines(std::span<const unsigned> outputs, std::span<const int> levels, unsigned input,
                             const std::string& consumer) = 0;
    // gpiod_line_set_value_bulk: every output at once, in the order requested. 0 or -1.
    virtual int SetOutputs(std::span<const int> levels) = 0;
    // gpiod_line_get_value of the input: 0, 1, or -1.
    virtual int GetInput() = 0;
    // gpiod_line_release_bulk and gpiod_line_release; then gpiod_chip_close.
    virtual void ReleaseLines() = 0;
    virtual void CloseChip() = 0;
    // The reason of the last failure (the system's error text).
    virtual std::string ErrorString() = 0;
    // Waits `us` microseconds (the emulation moves its clock instead).
    virtual void SleepUs(uint64_t us) = 0;
    // Not libgpiod:
    // makes what the device keeps beyond the run last (an emulation saves its board's flash
    // image). 0, or non-zero with a one-line reason. A real device keeps nothing.
    virtual int Persist(std::string& reason) {
        (void)reason;
        return 0;
    }
};
