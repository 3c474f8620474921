// The BSDL normaliser: the input is the BSDL file; the token stream it gives is read to its end.
#include <string>

#include "FuzzSupport.h"
#include "bsdl/NormaliseBsdl.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzScratch("normalise", argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile("in.bsd", AsText(data, size));
    NormalisedBsdl normalised;
    FUZZ_CHECK(NormaliseBsdl("in.bsd", normalised) == 0);
    const std::string& text = normalised.tokens;
    // Every token has its start and its line.
    FUZZ_CHECK(normalised.tokenStarts.size() == normalised.tokenLines.size());
    for (size_t i = 0; i < normalised.tokenStarts.size(); ++i) {
        FUZZ_CHECK(normalised.tokenStarts[i] < text.size());
        FUZZ_CHECK(i == 0 || normalised.tokenStarts[i] > normalised.tokenStarts[i - 1]);
        FUZZ_CHECK(normalised.tokenLines[i] >= 1);
    }
    // One line of tokens, each followed by exactly one blank.
    FUZZ_CHECK(text.empty() || text.back() == ' ');
    FUZZ_CHECK(text.find("  ") == std::string::npos);
    FUZZ_CHECK(text.empty() || text.front() != ' ');
    FUZZ_CHECK(text.find_first_of("\t\n\v\f\r") == std::string::npos);
    return 0;
}
