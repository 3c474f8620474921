#pragma once
// When to ask a chip the first time after a program: its typical time, a 16th more, and what
// the waits so far have shown. A first question that finds the chip busy moves the next ones
// later by a step (a 16th of the typical time) per busy answer; one that finds it done moves
// them earlier by a 64th of a step, so that the pace follows the chip's real time closely with
// a busy first answer (an extra round trip on a queuing cable) about once in 64 waits. The
// steps also space the questions asked at once on a queuing cable.
#include <algorithm>

class ChipPace {
public:
    explicit ChipPace(int typicalUs) : typical(std::max(0, typicalUs)) {}

    // The idle after the program's last write cycle before the first question.
    int IdleUs() const { return typical > 0 ? typical + typical / 16 + 1 + extraSixteenths / 16 : 0; }
    // The idle between questions asked at once.
    int StepUs() const { return std::max(1, typical / 16); }
    // After a wait whose questions found the chip busy `busyAnswers` times before it was done.
    void Learn(int busyAnswers) {
        if (busyAnswers > 0)
            extraSixteenths += 16 * busyAnswers * StepUs();
        else
            extraSixteenths -= std::max(1, StepUs() / 4);
        // Never earlier than the typical time, never more than four typical times later.
        extraSixteenths = std::clamp(extraSixteenths, 0, 64 * std::max(1, typical));
    }

private:
    int typical;
    int extraSixteenths = 0;  // the learnt delay past the typical time, in 16ths of a microsecond
};
