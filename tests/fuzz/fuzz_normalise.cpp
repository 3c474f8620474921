// The BSDL normaliser: the input is the BSDL file; the token stream it gives is read to its end.
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "bsdl/NormaliseBsdl.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzScratch("normalise", argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile("in.bsd", AsText(data, size));
    std::FILE* stream = NormaliseBsdl("in.bsd");
    FUZZ_CHECK(stream != nullptr);
    std::string text;
    int c;
    while ((c = std::fgetc(stream)) != EOF) text.push_back(static_cast<char>(c));
    std::fclose(stream);
    // One line of tokens, each followed by exactly one blank.
    FUZZ_CHECK(text.empty() || text.back() == ' ');
    FUZZ_CHECK(text.find("  ") == std::string::npos);
    FUZZ_CHECK(text.empty() || text.front() != ' ');
    FUZZ_CHECK(text.find_first_of("\t\n\v\f\r") == std::string::npos);
    return 0;
}
