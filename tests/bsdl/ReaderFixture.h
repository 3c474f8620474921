#pragma once
// Shared by the reader tests: each test runs in a scratch directory of its own (in debug mode
// the reader writes copies of the normalised text into the working directory), with a device,
// a reader filling it and the console output captured.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bsdl/BsdlReader.h"
#include "bsdl/NormaliseBsdl.h"
#include "device/BsdlDevice.h"

class ReaderTest : public ::testing::Test {
public:
    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        scratch_ = std::filesystem::path(::testing::TempDir()) /
                   ("bsdl_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(scratch_);
        std::filesystem::create_directories(scratch_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_);
        device = std::make_unique<BsdlDevice>();
        reader = std::make_unique<BsdlReader>(*device);
    }
    void TearDown() override {
        reader.reset();
        device.reset();
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    // Normalises `text` and makes the result the reader's text.
    void OpenText(const std::string& text) {
        WriteFile("in.bsd", text);
        NormalisedBsdl normalised;
        ASSERT_EQ(NormaliseBsdl("in.bsd", normalised), 0);
        reader->SetText(std::move(normalised));
    }

    // Reads a whole BSDL text with the reader; returns the result, the output in `printed`.
    int ReadText(const std::string& text, const char* package = nullptr) {
        WriteFile("in.bsd", text);
        ::testing::internal::CaptureStdout();
        const int result = reader->ReadFile("in.bsd", package);
        std::fflush(stdout);
        printed = ::testing::internal::GetCapturedStdout();
        return result;
    }

    void StartCapture() { ::testing::internal::CaptureStdout(); }
    std::string EndCapture() {
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<BsdlDevice> device;
    std::unique_ptr<BsdlReader> reader;
    std::string printed;

private:
    std::filesystem::path scratch_;
    std::filesystem::path previous_;
};

// Replaces the first occurrence of `from` in `text`; fails the test when it is absent.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "missing in the template: " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}
