#pragma once
// How the flash operations program and wait: the status polling mode, whether each programmed
// word is polled, whether words of all ones are skipped, and word or buffered programming. The
// defaults are the blind-delay word programming that every FCD file without these keys gets.
#include <cstdint>

// What the chip is asked while it erases or programs.
enum class PollMode {
    None,    // wait EraseDelay blindly, never ask
    Toggle,  // AMD style: DQ6 toggles on every read while busy; DQ5 set means it gave up
    Data,    // AMD style: DQ7 reads the complement of the programmed bit (0 while erasing)
    Status,  // Intel style: status register (0x70), SR7 ready, SR5/SR4/SR3/SR1 errors
};

enum class ProgramMode {
    Word,    // the WriteCmd cycles and one data cycle per word
    Buffer,  // the chip's write buffer: many words per program operation
};

struct ProgramSettings {
    PollMode poll = PollMode::None;
    bool pollWrite = false;  // poll after each programmed word (word programming)
    bool skipBlank = true;   // words of all ones are not programmed: that changes nothing
    ProgramMode program = ProgramMode::Word;
    int32_t bufferBytes = 0;  // write buffer size in bytes (buffer programming)
    // The chip's typical times ([Flash] WordProgramTime, BufferProgramTime in microseconds,
    // BlockEraseTime in milliseconds; 0: the command set's default below). A poll waits that
    // long before its first question.
    int32_t wordTimeUs = 0;
    int32_t bufferTimeUs = 0;
    int32_t eraseTimeMs = 0;
    // The chip's longest word program time ([Flash] WordProgramTimeMax, us; 0: not known). With
    // it, PollWrite on a cable that queues captures sends the next word once it is over and
    // checks each word's answer later, without a round trip per word.
    int32_t wordTimeMaxUs = 0;
    // Where the cable cannot bring a poll's answer back (it writes a vector file), a poll becomes
    // a blind wait: after each polled word and after each buffer, in microseconds ([Cable]
    // WordWait, BufferWait); an erase waits its time limit (EraseDelay, else the default below).
    int32_t blindWordUs = 0;
    int32_t blindBufferUs = 0;

    int32_t WordTimeUs() const { return wordTimeUs > 0 ? wordTimeUs : Intel() ? 20 : 10; }
    int32_t BufferTimeUs() const { return bufferTimeUs > 0 ? bufferTimeUs : Intel() ? 200 : 100; }
    int32_t EraseTimeMs() const { return eraseTimeMs > 0 ? eraseTimeMs : Intel() ? 200 : 100; }
    bool Intel() const { return poll == PollMode::Status; }

    // Time limits when polling: EraseDelay per block when given, else this; per program.
    static constexpr int kDefaultEraseLimitMs = 20000;
    static constexpr int kProgramLimitMs = 100;
    // Largest write buffer accepted (CFI allows 2^n bytes; real chips stay far below).
    static constexpr int32_t kMaxBufferBytes = 65536;
};
