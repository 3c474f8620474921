#pragma once
// Running measured work apart from the benchmark itself: another program (for wall time and peak
// memory), or a part of this one in a forked child, so that every in-process run starts from a
// freshly constructed programmer object.
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

struct ProcessRun {
    int status = -1;          // exit status, 128 + signal when killed, 127 when not started
    double wallSeconds = 0;
    double cpuSeconds = 0;    // user + system of the child
    long maxRssKiB = 0;       // peak resident set of the child
    std::string out;          // what it printed on standard output
};

// Runs `binary` with `args` in `workDir`, standard input from /dev/null.
ProcessRun RunProcess(const std::string& binary, const std::vector<std::string>& args,
                      const std::string& workDir);

// Runs `body` in a forked child with standard output discarded and hands back the bytes it
// filled; empty when the child failed or died.
std::optional<std::vector<unsigned char>> RunInChildRaw(
    const std::function<std::vector<unsigned char>()>& body);

// The same for a plain record of results.
template <typename T>
std::optional<T> RunInChild(const std::function<T()>& body) {
    static_assert(std::is_trivially_copyable_v<T>);
    auto bytes = RunInChildRaw([&] {
        const T value = body();
        std::vector<unsigned char> raw(sizeof(T));
        std::memcpy(raw.data(), &value, sizeof(T));
        return raw;
    });
    if (!bytes || bytes->size() != sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, bytes->data(), sizeof(T));
    return value;
}
