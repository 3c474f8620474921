/*
 * Moves a fuzz process into a scratch directory of its own and gives the targets file writing and
 * a way to stop. EnterFuzzScratch rewrites the fuzzer's arguments against the starting directory,
 * then changes directory, registers the removal and silences standard output. The directory's name
 * is kept in a global because the exit handler takes no arguments. Setup and write failures abort
 * the process.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

std::string scratchDir;

void RemoveScratch() {
    if (scratchDir.empty()) return;
    std::error_code ignored;
    // Steps out of the directory before deleting it. The error codes keep both calls from throwing
    // inside an exit handler.
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(scratchDir, ignored);
}

std::string Absolute(const std::string& path, const std::filesystem::path& base) {
    if (path.empty() || path[0] == '/') return path;
    std::string result = (base / path).string();
    // A prefix that names a directory keeps its closing slash.
    if (path.back() == '/' && result.back() != '/') result += '/';
    return result;
}

// The argument list libFuzzer parses after LLVMFuzzerInitialize returns; it lives to the end.
std::vector<std::string>& KeptArguments() {
    static std::vector<std::string> kept;
    return kept;
}
std::vector<char*>& KeptArgv() {
    static std::vector<char*> kept;
    return kept;
}

void MakePathsAbsolute(int* argc, char*** argv, const std::filesystem::path& base) {
    static const char* const kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                             "-features_dir=", "-merge_control_file="};
    std::vector<std::string>& args = KeptArguments();
    bool prefixGiven = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        if (i > 0 && !arg.empty() && arg[0] != '-') {
            arg = Absolute(arg, base);
        } else {
            for (const char* flag : kPathFlags) {
                const std::string name = flag;
                if (arg.compare(0, name.size(), name) == 0) {
                    // Started in /work, "-dict=a.dict" becomes "-dict=/work/a.dict".
                    arg = name + Absolute(arg.substr(name.size()), base);
                    prefixGiven = prefixGiven || name == "-artifact_prefix=";
                }
            }
        }
        args.push_back(arg);
    }
    if (!prefixGiven) args.push_back("-artifact_prefix=" + base.string() + "/");
    std::vector<char*>& pointers = KeptArgv();
    // Pointers are collected only once the list is complete, because a later push_back could move
    // the strings and leave earlier pointers dangling.
    for (std::string& arg : args) pointers.push_back(arg.data());
    // The closing null follows the argv convention and is not counted in argc.
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
}

}  // namespace

void EnterFuzzScratch(const char* name, int* argc, char*** argv) {
    std::error_code error;
    const std::filesystem::path started = std::filesystem::current_path(error);
    if (error) {
        std::perror("working directory");
        std::abort();
    }
    if (argc != nullptr && argv != nullptr) MakePathsAbsolute(argc, argv, started);

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/bsrflash-" +
                          name + "-XXXXXX";
    // mkdtemp replaces the six X characters in place, so `pattern` holds the real name from here
    // on.
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        std::perror("fuzz scratch directory");
        std::abort();
    }
    scratchDir = pattern;
    std::atexit(RemoveScratch);
    // BSRFLASH_FUZZ_STDOUT=1 keeps the tool's console output, to look at one input's run.
    const char* keep = std::getenv("BSRFLASH_FUZZ_STDOUT");
    if ((keep == nullptr || *keep == '\0' || *keep == '0') && std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
}

void WriteFuzzFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so a write that fails only then still shows in the stream
    // state.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

void FuzzFail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::fflush(stderr);
    std::abort();
}
