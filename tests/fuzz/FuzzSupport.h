#pragma once
// Shared by the fuzz targets: a scratch working directory of the process's own (the BSDL reader
// writes its temporary files into the working directory), console output sent to /dev/null, and
// a way to hand the fuzz input to code that reads files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Makes a fresh directory below $TMPDIR (or /tmp), changes into it and sends standard output to
// /dev/null (kept when BSRFLASH_FUZZ_STDOUT=1); the directory is removed at exit. Call once, from LLVMFuzzerInitialize, with its
// arguments: relative paths among the fuzzer's arguments (corpus directories, input files,
// -artifact_prefix, -dict, ...) are made absolute first, and crash files go to the directory the
// fuzzer was started in unless -artifact_prefix says otherwise.
void EnterFuzzScratch(const char* name, int* argc, char*** argv);

// Writes the bytes to `path` in the working directory, replacing the file; aborts when it cannot
// (a fuzzer that cannot write its input would test nothing).
void WriteFuzzFile(const std::string& path, std::string_view bytes);

// Stops the run with a message on standard error: a broken invariant counts as a finding.
[[noreturn]] void FuzzFail(const char* what);

// Checks a condition that must hold on every input.
#define FUZZ_CHECK(condition)                          \
    do {                                               \
        if (!(condition)) FuzzFail("check failed: " #condition); \
    } while (0)

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}
