#pragma once
// A shift register of one bit per stage, shifted in O(1): the stages live in a ring whose head
// moves, so no bit is copied when the register shifts. Stage 0 is the one next to TDO; a shift
// moves every stage one place towards TDO and puts TDI into the last stage.
#include <cstddef>
#include <cstdint>
#include <vector>

class ShiftRing {
public:
    explicit ShiftRing(int length = 1) { Resize(length); }

    void Resize(int length) {
        bits.assign(static_cast<size_t>(length > 0 ? length : 1), 0);
        head = 0;
    }
    int Length() const { return static_cast<int>(bits.size()); }

    // The level that stage 0 puts on TDO.
    uint8_t Out() const { return bits[head]; }

    // One shift: stage 0 leaves, `tdi` enters the last stage.
    void Shift(uint8_t tdi) {
        bits[head] = tdi;
        if (++head == bits.size()) head = 0;
    }

    // Stage `index` (0 = next to TDO); `index` must lie in 0 .. Length() - 1.
    uint8_t Stage(int index) const {
        size_t at = head + static_cast<size_t>(index);
        if (at >= bits.size()) at -= bits.size();
        return bits[at];
    }

    // Parallel load: stage i := values[i]. Used at Capture; puts the head back to 0.
    template <typename Source>
    void Load(const Source& valueOfStage) {
        head = 0;
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = valueOfStage(static_cast<int>(i)) ? 1 : 0;
    }

    // The stages as a word, stage 0 at bit 0 (registers up to 32 stages).
    uint32_t Word() const {
        uint32_t word = 0;
        int count = Length() < 32 ? Length() : 32;
        for (int i = 0; i < count; ++i) word |= static_cast<uint32_t>(Stage(i)) << i;
        return word;
    }

private:
    std::vector<uint8_t> bits;
    size_t head = 0;
};
