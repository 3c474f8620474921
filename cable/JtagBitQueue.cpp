/*
 * Stores TCK cycles as bits in three parallel word vectors and hands them out in order. Push
 * appends at `end`, Take and Skip advance `head`, and Compact drops spent words and raises `base`.
 * Cycle numbers keep counting up regardless, so Deliver can still match TDO bits to a capture
 * after its cycles have left the queue. A capture's `dest` must stay valid until Deliver or
 * Abandon has finished with it.
 */
#include "cable/JtagBitQueue.h"

#include <algorithm>
#include <cstring>

bool JtagBitQueue::Bit(const std::vector<uint64_t>& words, uint64_t at) {
    return ((words[at / 64] >> (at % 64)) & 1u) != 0;
}

void JtagBitQueue::Push(bool tmsLevel, bool tdiLevel, bool want) {
    // Counted from `base`, not from cycle 0. A multiple of 64 means that the last word is full or
    // none exists, and all three vectors grow together.
    const uint64_t at = end - base;
    if (at % 64 == 0) {
        tms.push_back(0);
        tdi.push_back(0);
        wanted.push_back(0);
    }
    const uint64_t mask = uint64_t{1} << (at % 64);
    if (tmsLevel) tms[at / 64] |= mask;
    if (tdiLevel) tdi[at / 64] |= mask;
    if (want) wanted[at / 64] |= mask;
    ++end;
}

void JtagBitQueue::Clock(uint32_t tmsBits, int count, bool tdiLevel) {
    for (int i = 0; i < count && i < 32; ++i) Push(((tmsBits >> i) & 1u) != 0, tdiLevel, false);
}

void JtagBitQueue::Shift(int count, const uint8_t* tdiBits, uint8_t* tdo, bool exitOnLast) {
    if (count <= 0) return;
    // Recorded before the pushes, while `end` is still the number of the first bit.
    if (tdo != nullptr) captures.push_back({end, static_cast<uint32_t>(count), tdo, 0});
    for (int i = 0; i < count; ++i) {
        const bool level = tdiBits != nullptr && ((tdiBits[i / 8] >> (i % 8)) & 1u) != 0;
        Push(exitOnLast && i == count - 1, level, tdo != nullptr);
    }
}

void JtagBitQueue::Idle(int64_t count) {
    for (int64_t i = 0; i < count; ++i) Push(false, false, false);
}

void JtagBitQueue::Take(uint32_t count, uint8_t* tmsOut, uint8_t* tdiOut) {
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(count, Size()));
    std::memset(tmsOut, 0, (take + 7) / 8);
    std::memset(tdiOut, 0, (take + 7) / 8);
    for (uint32_t i = 0; i < take; ++i) {
        const uint8_t mask = static_cast<uint8_t>(1u << (i % 8));
        if (Bit(tms, head + i - base)) tmsOut[i / 8] |= mask;
        if (Bit(tdi, head + i - base)) tdiOut[i / 8] |= mask;
    }
    // Comes last, because Skip may drop the very words just read.
    Skip(take);
}

void JtagBitQueue::Skip(uint64_t count) {
    head += std::min(count, Size());
    Compact();
}

void JtagBitQueue::Compact() {
    // Words wholly before the head go once they are many.
    const uint64_t spent = (head - base) / 64;
    // Erasing at the front moves all that remains, so it waits for 4096 spent words (262144
    // cycles), unless the queue is empty and nothing has to move.
    if (spent < 4096 && head != end) return;
    const uint64_t drop = head == end ? tms.size() : spent;
    tms.erase(tms.begin(), tms.begin() + static_cast<std::ptrdiff_t>(drop));
    tdi.erase(tdi.begin(), tdi.begin() + static_cast<std::ptrdiff_t>(drop));
    wanted.erase(wanted.begin(), wanted.begin() + static_cast<std::ptrdiff_t>(drop));
    base += drop * 64;
    if (head == end) base = head = end;
}

void JtagBitQueue::Deliver(uint64_t first, uint32_t count, const uint8_t* bits) {
    const uint64_t last = first + count;
    while (!captures.empty()) {
        Capture& capture = captures.front();
        if (capture.first + capture.count <= first) {
            // Its cycles went by undelivered: it reads as zeros from there.
            for (uint32_t bit = capture.delivered; bit < capture.count; ++bit)
                capture.dest[bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
            captures.pop_front();
            continue;
        }
        // A capture may be split over calls: with 10 bits from cycle 100, a call for cycles 96 to
        // 103 fills bits 0 to 3, and the next one, from 104, goes on at bit 4.
        const uint64_t from = std::max(first, capture.first + capture.delivered);
        const uint64_t to = std::min(last, capture.first + capture.count);
        // Captures are queued in cycle order, so those behind this one lie beyond these bits as
        // well.
        if (capture.first >= last) return;
        for (uint64_t cycle = from; cycle < to; ++cycle) {
            const uint64_t source = cycle - first;
            const uint64_t target = cycle - capture.first;
            const uint8_t mask = static_cast<uint8_t>(1u << (target % 8));
            if ((bits[source / 8] >> (source % 8)) & 1u)
                capture.dest[target / 8] |= mask;
            else
                capture.dest[target / 8] &= static_cast<uint8_t>(~mask);
        }
        if (to > from) capture.delivered = static_cast<uint32_t>(to - capture.first);
        if (capture.delivered < capture.count) return;
        captures.pop_front();
    }
}

// Bits already delivered keep their value; just the missing ones are cleared.
void JtagBitQueue::Abandon() {
    for (const Capture& capture : captures)
        for (uint32_t bit = capture.delivered; bit < capture.count; ++bit)
            capture.dest[bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
    captures.clear();
    head = end;
    Compact();
}
