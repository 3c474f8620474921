#pragma once
// Rewrites a BSDL file into a flat text of blank-separated tokens, in two passes kept in memory:
// comments removed, control bytes and bytes above 0x7F made blanks, separators standing alone,
// then string pieces joined by "&" made into one string.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bsdl/NormalisedBsdl.h"

// The largest BSDL file read: the descriptions of the largest devices take a few MiB.
constexpr uint64_t kMaxBsdlBytes = 64ull * 1024 * 1024;

// Reads the file at `path` into `text`. Returns 0, or 1 when the file cannot be read (also a
// FIFO or device, or a file above kMaxBsdlBytes: see InputFileProblem).
int NormaliseBsdl(const std::string& path, NormalisedBsdl& text);
// Where the lines of the source lie in the first pass's result: (offset, line from 1) at each
// offset where the line of the source byte behind the result's bytes changes, ascending.
using LineMarks = std::vector<std::pair<size_t, int>>;
// The two passes over bytes already in memory. `sourceLines`, when given, receives the marks
// of the first pass's result.
std::string SeparateBytes(std::string_view source, LineMarks* sourceLines = nullptr);
void JoinTokens(std::string_view separated, const LineMarks* sourceLines, NormalisedBsdl& text);
// Writes both passes to "bsdl1.tmp" and "bsdl2.tmp" in the working directory, each through a
// fresh file that then replaces the name at once, so a link or file planted under the name is
// replaced, never written through. Returns 0, or 1 when a file cannot be written.
int WriteNormalisedCopies(const NormalisedBsdl& text);
