/*
 * Holds the helpers that need no system-specific calls: running the program named by
 * BSRFLASH_BINARY, tying a directory's life to an object, and reading and writing files byte for
 * byte.
 */
#include "support/RunBinary.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

RunResult RunBsrflash(const std::vector<std::string>& args, const std::string& workDir) {
    return RunBinary(BSRFLASH_BINARY, args, workDir);
}

ScratchDir::ScratchDir(const std::string& name) : path_(MakeScratchDir(name)) {}

ScratchDir::~ScratchDir() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::File(const std::string& name) const { return path_ + "/" + name; }

bool WriteTextFile(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // If the open failed, this writes nothing and the stream converts to false.
    file << content;
    return static_cast<bool>(file);
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::string();
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
