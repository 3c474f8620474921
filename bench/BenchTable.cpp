/*
 * Collects rows and prints them as a Markdown table with aligned columns. Print goes over the rows
 * twice, first for the column widths and then for the output, and both times treats a row with
 * neither measured value nor verdict as a section title.
 */
#include "BenchTable.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

// Text beyond 511 characters is cut off.
std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

void BenchTable::Add(std::string figure, std::string measured, std::string target,
                     std::string verdict) {
    rows.push_back({std::move(figure), std::move(measured), std::move(target), std::move(verdict)});
}

// A section title is a row with only the figure column set.
void BenchTable::Section(std::string title) { rows.push_back({std::move(title), "", "", ""}); }

int BenchTable::Print() const {
    // The start values are the lengths of the headings Figure, Measured and Target.
    size_t w0 = 6, w1 = 8, w2 = 6;
    for (const BenchRow& row : rows) {
        // Titles are left out so that a long one does not widen the column.
        if (row.measured.empty() && row.verdict.empty()) continue;
        w0 = std::max(w0, row.figure.size());
        w1 = std::max(w1, row.measured.size());
        w2 = std::max(w2, row.target.size());
    }
    int missed = 0;
    auto line = [&](const std::string& a, const std::string& b, const std::string& c,
                    const std::string& d) {
        std::printf("| %-*s | %*s | %-*s | %s |\n", static_cast<int>(w0), a.c_str(),
                    static_cast<int>(w1), b.c_str(), static_cast<int>(w2), c.c_str(), d.c_str());
    };
    line("Figure", "Measured", "Target", "Verdict");
    // Each rule is two wider than its column for the blanks around the text; for the measured
    // values the last place is a colon, which aligns them right.
    std::printf("|%s|%s|%s|---|\n", std::string(w0 + 2, '-').c_str(),
                std::string(w1 + 1, '-').append(":").c_str(), std::string(w2 + 2, '-').c_str());
    for (const BenchRow& row : rows) {
        if (row.measured.empty() && row.verdict.empty()) {
            std::string title = "**";
            title.append(row.figure).append("**");
            line(title, "", "", "");
            continue;
        }
        // Only this exact text counts as a miss.
        if (row.verdict == "MISSED") ++missed;
        line(row.figure, row.measured, row.target, row.verdict);
    }
    std::fflush(stdout);
    return missed;
}
