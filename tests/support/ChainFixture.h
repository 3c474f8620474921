#pragma once
// Shared by the chain tests: a scratch working directory per test (the BSDL reader leaves its
// temporary files in the working directory), console capture, and a small synthetic BSDL file
// for a device whose pins can carry a flash bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

class ChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        scratch_ = std::filesystem::path(::testing::TempDir()) /
                   ("chain_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(scratch_);
        std::filesystem::create_directories(scratch_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    static void StartCapture() {
        std::fflush(stdout);
        ::testing::internal::CaptureStdout();
    }
    static std::string EndCapture() {
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

private:
    std::filesystem::path scratch_;
    std::filesystem::path previous_;
};

// What the synthetic device looks like.
struct TestBsdlShape {
    // 32 characters, most significant bit first; empty: no IDCODE instruction and no register.
    std::string idcode = "XXXX0001001000110100010101100111";
    std::string dataPort = "D";  // bit_vector(0 to 7), package pins P10 .. P17
    std::string dataMode = "inout";
};

// A device with an 8-bit data port, four address outputs A(0 to 3) on P20..P23, strobes NCS,
// NWE, NOE (out) on P30..P32 and an input-only pin INP on P33. Instruction length 4: BYPASS
// 1111, EXTEST 0000, SAMPLE 0001, IDCODE 0010. Boundary register: for every data pin an input,
// an output3 and its control cell (disable value 0); for every output an output2 cell; one input
// cell for INP. 8 * 3 + 4 + 3 + 1 = 32 cells.
inline std::string TestBsdl(const TestBsdlShape& shape = {}) {
    const std::string& d = shape.dataPort;
    std::string text =
        "entity TESTCHIP is\n"
        "  generic (PHYSICAL_PIN_MAP : string := \"PKG\");\n"
        "  port (TCK, TMS, TDI : in bit; TDO : out bit;\n"
        "        " + d + " : " + shape.dataMode + " bit_vector(0 to 7);\n"
        "        A : out bit_vector(0 to 3);\n"
        "        NCS, NWE, NOE : out bit; INP : in bit);\n"
        "  use STD_1149_1_1994.all;\n"
        "  attribute COMPONENT_CONFORMANCE of TESTCHIP : entity is \"STD_1149_1_1993\";\n"
        "  attribute PIN_MAP of TESTCHIP : entity is PHYSICAL_PIN_MAP;\n"
        "  constant PKG : PIN_MAP_STRING :=\n"
        "    \"TCK:P1, TMS:P2, TDI:P3, TDO:P4, \" &\n"
        "    \"" + d + ":(P10, P11, P12, P13, P14, P15, P16, P17), \" &\n"
        "    \"A:(P20, P21, P22, P23), NCS:P30, NWE:P31, NOE:P32, INP:P33\";\n"
        "  attribute TAP_SCAN_IN of TDI : signal is true;\n"
        "  attribute TAP_SCAN_MODE of TMS : signal is true;\n"
        "  attribute TAP_SCAN_OUT of TDO : signal is true;\n"
        "  attribute TAP_SCAN_CLOCK of TCK : signal is (10.0e6, BOTH);\n"
        "  attribute INSTRUCTION_LENGTH of TESTCHIP : entity is 4;\n"
        "  attribute INSTRUCTION_OPCODE of TESTCHIP : entity is\n"
        "    \"BYPASS (1111), EXTEST (0000), SAMPLE (0001)";
    if (!shape.idcode.empty()) text += ", IDCODE (0010)";
    text += "\";\n"
            "  attribute INSTRUCTION_CAPTURE of TESTCHIP : entity is \"0001\";\n";
    if (!shape.idcode.empty())
        text += "  attribute IDCODE_REGISTER of TESTCHIP : entity is \"" + shape.idcode + "\";\n";
    text +=
        "  attribute BOUNDARY_LENGTH of TESTCHIP : entity is 32;\n"
        "  attribute BOUNDARY_REGISTER of TESTCHIP : entity is\n";
    int cell = 0;
    std::string cells;
    auto add = [&](const std::string& item) {
        if (!cells.empty()) cells += ",\" &\n";
        cells += "    \"" + std::to_string(cell++) + " (" + item + ")";
    };
    for (int bit = 0; bit < 8; ++bit) {
        const std::string port = d + "(" + std::to_string(bit) + ")";
        const int control = cell + 2;
        add("BC_1, " + port + ", input, X");
        add("BC_1, " + port + ", output3, X, " + std::to_string(control) + ", 0, Z");
        add("BC_1, *, control, 0");
    }
    for (int bit = 0; bit < 4; ++bit) add("BC_1, A(" + std::to_string(bit) + "), output2, 1");
    add("BC_1, NCS, output2, 1");
    add("BC_1, NWE, output2, 1");
    add("BC_1, NOE, output2, 1");
    add("BC_1, INP, input, X");
    text += cells + "\";\nend TESTCHIP;\n";
    return text;
}
