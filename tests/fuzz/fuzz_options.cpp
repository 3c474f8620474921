// The command line: the input is split at NUL bytes into the arguments after the program name.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/ParseOptions.h"
#include "app/PrintRange.h"
#include "app/PrintUsage.h"
#include "app/RunOptions.h"

// Builds an argument list from the input, passes it to ParseOptions and compares the shared
// runOptions with the arguments it came from. A refused command line goes to PrintUsage and stops
// there. An accepted one goes on to PrintRange, once the end has been worked out from start and
// length.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzScratch("options", argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kMaxArgs = 64;
    std::vector<std::string> args{"bsrflash"};
    std::string_view text = AsText(data, size);
    if (!text.empty()) {
        size_t begin = 0;
        // The program name is already in args, so at most 64 arguments follow and the rest of the
        // input is dropped. Two NULs in a row, or one at the end, give an empty argument.
        while (args.size() <= kMaxArgs) {
            size_t end = text.find('\0', begin);
            args.emplace_back(text.substr(begin, end == std::string_view::npos ? text.npos : end - begin));
            if (end == std::string_view::npos) break;
            begin = end + 1;
        }
    }
    // The pointers are taken only once args is complete, because a growing vector moves its
    // strings.
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);

    const int result = ParseOptions(static_cast<int>(args.size()), argv.data());
    FUZZ_CHECK(result == 0 || result == 1);
    if (result != 0) {
        PrintUsage();
        return 0;
    }
    FUZZ_CHECK(args.size() >= 2);
    FUZZ_CHECK(runOptions.command == args[1][0]);
    // Every path comes from an argument or is the default.
    bool fcdFound = runOptions.fcdPath == "./default.fcd";
    bool dataFound = runOptions.dataPath == "./zembo.bin";
    for (size_t i = 2; i < args.size(); ++i) {
        fcdFound = fcdFound || runOptions.fcdPath == args[i];
        dataFound = dataFound || runOptions.dataPath == args[i];
    }
    FUZZ_CHECK(fcdFound && dataFound);
    // Added as unsigned so that a large sum wraps; signed overflow would be undefined.
    runOptions.end = static_cast<int32_t>(static_cast<uint32_t>(runOptions.start) +
                                          static_cast<uint32_t>(runOptions.length));
    PrintRange();
    return 0;
}
