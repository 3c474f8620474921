#pragma once
// A BSDL file rewritten into a flat text of blank-separated tokens (see NormaliseBsdl.h), with
// the line of the file each token came from.
#include <cstddef>
#include <string>
#include <vector>

struct NormalisedBsdl {
    std::string separated;  // first pass: comments dropped, separators standing alone
    std::string tokens;     // second pass: the token stream the reader walks
    std::vector<size_t> tokenStarts;  // offset in `tokens` of each token, ascending
    std::vector<int> tokenLines;      // line of the file (from 1) of each token's first byte

    // Line of the file of the token at or before `position` of `tokens`; 0 when there is none.
    int LineAt(size_t position) const;
};
