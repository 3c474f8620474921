#pragma once
// The one table all figures end up in.
#include <string>
#include <vector>

struct BenchRow {
    std::string figure;    // what was measured
    std::string measured;  // the measured value with its unit
    std::string target;    // the minimum or target it is held against ("" when none)
    std::string verdict;   // "ok", "MISSED", "info" or "skipped: <why>"
};

class BenchTable {
public:
    void Add(std::string figure, std::string measured, std::string target, std::string verdict);
    void Section(std::string title);
    // Prints the table; returns the number of rows that missed their target.
    int Print() const;

private:
    std::vector<BenchRow> rows;
};

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
