// The device matrix: every vendor BSDL file beside the project, the example devices and a
// device with letter-ending port names of the matrix's own carry a generated board with an x8
// or an x16 flash on pins chosen by a fixed rule; A -v, R, E -v, W and R then run in the poll
// and program modes through the simulated cables (in-process, remote_bitbang, FTDI, XVC, GPIO,
// J-Link, CMSIS-DAP) as FullMatrix chooses them. Every step is judged on the chip's image file,
// the files R writes and the board's fault log, never on the tool's own verify.
//
// The normal run takes a few cases that cover each cable, width and kind of port name; with
// BSRFLASH_FULL_MATRIX=1 all of them are there (scripts/matrix.sh runs them).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "matrix/BusWiring.h"
#include "matrix/FixtureBsdl.h"
#include "matrix/MatrixBoard.h"
#include "support/CaseName.h"
#include "support/DemoBoard.h"

namespace {

const std::string kShared = BSRFLASH_SHARED_DIR "/bsdl";
const std::string kExamples = std::string(BSRFLASH_SOURCE_DIR) + "/examples";

// ---- the devices --------------------------------------------------------------------------

enum class Source { Shared, Example, ExampleWiring, Fixture };

struct DeviceRow {
    const char* name;   // short, for the case names
    const char* file;   // below ../shared/bsdl or examples/ (Fixture: none)
    Source source;
    // Why the x8 / x16 board cannot be built on it (what the wiring rule says), or null.
    const char* noX8;
    const char* noX16;
};

const DeviceRow kDevices[] = {
    {"10cl025", "10cl025u256.bsd", Source::Shared, nullptr, nullptr},
    {"5ceba4", "5ceba4f17.bsd", Source::Shared, nullptr, nullptr},
    {"atf1502", "atf1502as_j44.bsd", Source::Shared, nullptr, "28 pins drive, the x16 bus needs 30"},
    {"atf1504", "atf1504as_a44.bsd", Source::Shared, nullptr, "28 pins drive, the x16 bus needs 30"},
    {"atf1508", "atf1508as_q160.bsd", Source::Shared, nullptr, nullptr},
    {"ep1c6", "ep1c6q240.bsd", Source::Shared, nullptr, nullptr},
    {"ep2c5", "ep2c5t144.bsd", Source::Shared, nullptr, nullptr},
    {"ep2c70", "ep2c70f896.bsd", Source::Shared, nullptr, nullptr},
    {"ep3c5", "ep3c5e144.bsd", Source::Shared, nullptr, nullptr},
    {"ep4ce22", "ep4ce22f17.bsd", Source::Shared, nullptr, nullptr},
    {"imx8mn", "imx8mn.bsd", Source::Shared, nullptr, nullptr},
    {"mpc5744p", "mpc5744p.bsd", Source::Shared, nullptr, nullptr},
    {"mpf100t", "mpf100t_fcg484.bsd", Source::Shared, nullptr, nullptr},
    {"sn74bct8244", "sn74bct8244a.bsd", Source::Shared, "0 pins drive and sense, the x8 data bus needs 8",
     "0 pins drive and sense, the x16 data bus needs 16"},
    {"stm32f469", "stm32f469_f479_lqfp208.bsd", Source::Shared, nullptr, nullptr},
    {"xa3s400", "xa3s400_fg456.bsd", Source::Shared, nullptr, nullptr},
    {"demo", "demo.bsd", Source::Example, nullptr, nullptr},
    {"demowired", "demo.bsd", Source::ExampleWiring, nullptr, nullptr},  // examples/demo.fcd's pins
    {"bga2001", "bga2001.bsd", Source::Example, nullptr, nullptr},
    {"lport64", nullptr, Source::Fixture, nullptr, nullptr},
};

std::string DevicePath(const DeviceRow& row, const ScratchDir& scratch) {
    switch (row.source) {
        case Source::Shared: return kShared + "/" + row.file;
        case Source::Example:
        case Source::ExampleWiring: return kExamples + "/" + row.file;
        case Source::Fixture: {
            const std::string path = scratch.File("lport64.bsd");
            WriteTextFile(path, LetterPortsBsdl());
            return path;
        }
    }
    return "";
}

// ---- the modes and the board --------------------------------------------------------------

struct Mode {
    const char* poll;
    const char* program;
};

const Mode kModes[] = {{"none", "word"},   {"toggle", "word"},   {"data", "word"},   {"status", "word"},
                       {"toggle", "buffer"}, {"data", "buffer"}, {"status", "buffer"}};

const char* CableName(MatrixCable cable) {
    switch (cable) {
        case MatrixCable::Sim: return "sim";
        case MatrixCable::Remote: return "remote";
        case MatrixCable::FtdiSim: return "ftdi";
        case MatrixCable::XvcSim: return "xvc";
        case MatrixCable::GpioSim: return "gpio";
        case MatrixCable::JlinkSim: return "jlink";
        case MatrixCable::DapSim: return "dap";
    }
    return "";
}

// A chip of 2048 words (2 KiB x8, 4 KiB x16) in four blocks of 256, 256, 512 and 1024 words,
// with a write buffer of four words.
constexpr int kAddrWidth = 11;
constexpr int kBufferWords = 4;
std::string BlockLayout(int width) {
    char text[64];
    std::snprintf(text, sizeof text, "%X,2,%X,1,%X,1", 0x100 * width, 0x200 * width, 0x400 * width);
    return text;
}
// E takes the second and third blocks.
int EraseStart(int width) { return 0x100 * width; }
int EraseLength(int width) { return 0x300 * width; }

struct MatrixCase {
    size_t device;
    int width;  // bytes per flash word
    size_t mode;
    MatrixCable cable;
    unsigned seed;
};

void PrintTo(const MatrixCase& c, std::ostream* os) {
    *os << kDevices[c.device].name << "_x" << 8 * c.width << "_" << kModes[c.mode].poll << "_"
        << kModes[c.mode].program << "_" << CableName(c.cable);
}

std::string FcdText(const std::string& bsdl, const BusWiring& wiring, const MatrixCase& c) {
    const int width = c.width;
    const Mode& mode = kModes[c.mode];
    const bool intel = std::string(mode.poll) == "status";
    const bool x8 = width == 1;
    const std::string u1 = x8 ? "AAA" : "555", u2 = x8 ? "555" : "2AA";
    std::string text = "[Chain]\nDevice=" + bsdl + "\n[Flash]\n";
    text += "AddrWidth=" + std::to_string(wiring.addr.size()) + "\nDataWidth=" + std::to_string(width) + "\n";
    if (intel) {
        text += "WriteCmd=0,40\nEraseCmd=0,60,0,D0,0,20,0,D0\nReadCmd=0,FF\n";
    } else {
        text += "WriteCmd=" + u1 + ",AA," + u2 + ",55," + u1 + ",A0\n";
        text += "EraseCmd=" + u1 + ",AA," + u2 + ",55," + u1 + ",80," + u1 + ",AA," + u2 + ",55,0,30\n";
    }
    // EraseDelay covers the chip's slowest block when waited blindly and is the limit when
    // polled; WriteDelay covers its slowest word on the fast cable.
    text += "EraseDelay=100\nWriteDelay=40\nBlock=" + BlockLayout(width) + "\n";
    // The chip's typical times, as I takes them from its CFI table: the first question of a poll.
    text += "WordProgramTime=10\nBufferProgramTime=60\nBlockEraseTime=2\n";
    for (size_t k = 0; k < wiring.addr.size(); ++k) text += "A" + std::to_string(k) + "=" + wiring.addr[k] + "\n";
    for (size_t j = 0; j < wiring.data.size(); ++j) text += "D" + std::to_string(j) + "=" + wiring.data[j] + "\n";
    text += "RD=" + wiring.rd + "\nWR=" + wiring.wr + "\nCS=" + wiring.cs + "\nResetCtrl=0\n";
    text += "Poll=" + std::string(mode.poll) + "\n";
    if (std::string(mode.poll) != "none") text += "PollWrite=1\n";
    text += "Program=" + std::string(mode.program) + "\n";
    if (std::string(mode.program) == "buffer") text += "BufferSize=" + std::to_string(kBufferWords * width) + "\n";
    text += "[Simulator]\nCommandSet=" + std::string(intel ? "intel" : "amd") + "\n";
    text += "ProgramTime=10\nProgramTimeMax=30\nBufferProgramTime=60\nEraseTime=2\nEraseTimeMax=5\n";
    text += "BufferSize=" + std::to_string(kBufferWords) + "\n";
    // Polled, each program and erase ends at a random point within about two status reads of the
    // cable (a read cycle is two scans: 4 us a cell at 1 us a port access, 40 us at 30 MHz);
    // blind, the delays cover the chip's longest times.
    if (std::string(mode.poll) != "none") {
        const int spread = c.cable == MatrixCable::FtdiSim ? 100 : 4 * wiring.cells;
        text += "FinishSpread=" + std::to_string(spread) + "\nFinishSeed=" + std::to_string(c.seed) + "\n";
    }
    return text;
}

// ---- the data -----------------------------------------------------------------------------

// `count` bytes in write-buffer lines of random words whose last word holds each byte value in
// turn in its first byte (and its complement in the others): every status-bit pattern at the
// word a buffered program polls, and at some word of a polled word program.
std::vector<uint8_t> EveryValueAtBufferEnd(size_t count, int width, unsigned seed) {
    std::vector<uint8_t> bytes = PatternBytes(count, seed);
    const size_t line = static_cast<size_t>(kBufferWords * width);
    unsigned value = seed;
    for (size_t end = line; end <= count; end += line, ++value)
        for (int k = 0; k < width; ++k)
            bytes[end - static_cast<size_t>(width - k)] = static_cast<uint8_t>(k == 0 ? value : ~value);
    return bytes;
}

// The whole chip: random, zeros, every value at a buffer's end, then mostly blank (words of all
// ones are skipped; the odd byte keeps a word or a buffer line half blank).
std::vector<uint8_t> ChipData(int width, unsigned seed) {
    const size_t w = static_cast<size_t>(width);
    std::vector<uint8_t> data = PatternBytes(0x100 * w, seed);
    data.resize(0x200 * w, 0x00);
    const std::vector<uint8_t> values = EveryValueAtBufferEnd(0x400 * w, width, seed);
    data.insert(data.end(), values.begin(), values.end());
    const std::vector<uint8_t> sparse = PatternBytes(0x200 * w, seed + 1);
    for (size_t i = 0; i < sparse.size(); ++i) data.push_back(i % 29 == 3 ? sparse[i] : 0xFF);
    return data;
}

// ---- the driver ---------------------------------------------------------------------------

// A command's outcome on the board: its status (SUCCESS or not), no fault on the board, and the
// chip's image holding `data` as the wiring puts it on the data lines.
::testing::AssertionResult Outcome(MatrixBoard& board, const RunResult& run, bool succeeds,
                                   const std::vector<uint8_t>& data, const BusWiring& wiring) {
    const bool success = run.status == 0 && run.out.find("\n>>> SUCCESS <<<\n") != std::string::npos;
    if (success != succeeds)
        return ::testing::AssertionFailure() << "status " << run.status << ", expected " << (succeeds ? "" : "no ")
                                             << "success:\n" << run.out << run.err;
    const std::string log = board.Log();
    if (log.find("summary:") == std::string::npos)
        return ::testing::AssertionFailure() << "the board wrote no log:\n" << run.out << run.err;
    const std::string faults = FaultsOfLog(log);
    if (!faults.empty()) return ::testing::AssertionFailure() << "board faults:\n" << faults << run.out;
    const std::vector<uint8_t> image = board.ImageBytes();
    const std::vector<uint8_t> expected = ChipImageOf(data, wiring.dataPorts);
    if (image.size() != expected.size())
        return ::testing::AssertionFailure() << "the image holds " << image.size() << " bytes, not " << expected.size();
    for (size_t i = 0; i < image.size(); ++i) {
        if (image[i] != expected[i]) {
            size_t wrong = 0;
            for (size_t k = i; k < image.size(); ++k) wrong += image[k] != expected[k];
            char first[96];
            std::snprintf(first, sizeof first, "the first at 0x%zX: 0x%02X where 0x%02X belongs", i, image[i],
                          expected[i]);
            return ::testing::AssertionFailure() << wrong << " image bytes differ, " << first << "\n" << run.out;
        }
    }
    return ::testing::AssertionSuccess();
}

// R of the whole chip: the file holds `data` byte for byte.
::testing::AssertionResult ReadBack(MatrixBoard& board, const std::vector<uint8_t>& data, const BusWiring& wiring) {
    const RunResult r = board.Run({"R", "-f", "back.bin", "-l", std::to_string(data.size())});
    ::testing::AssertionResult outcome = Outcome(board, r, true, data, wiring);
    if (!outcome) return outcome;
    if (ReadBytes(board.File("back.bin")) != data) return ::testing::AssertionFailure() << "R read other bytes";
    return ::testing::AssertionSuccess();
}

class DeviceMatrix : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(DeviceMatrix, ChipHoldsWhatEachCommandWrote) {
    const MatrixCase& c = GetParam();
    const DeviceRow& row = kDevices[c.device];
    const Mode& mode = kModes[c.mode];
    ScratchDir scratch("matrix-device");
    const std::string bsdl = DevicePath(row, scratch);
    if (!std::filesystem::exists(bsdl)) GTEST_SKIP() << "no " << bsdl;
    BusWiring wiring;
    const std::string unusable = row.source == Source::ExampleWiring
                                     ? WiringOfFcd(kExamples + "/demo.fcd", bsdl, c.width, kAddrWidth, wiring)
                                     : ChooseWiring(bsdl, c.width, kAddrWidth, wiring);
    ASSERT_EQ(unusable, "");

    std::string name = ::testing::PrintToString(c);
    MatrixBoard board("matrix-" + name, FcdText(bsdl, wiring, c), c.cable);
    if (!board.Problem().empty()) GTEST_SKIP() << board.Problem();
    const bool intel = std::string(mode.poll) == "status";

    std::vector<uint8_t> chip = ChipData(c.width, c.seed);
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), chip));
    ASSERT_TRUE(Outcome(board, board.Run({"A", "-v", "-f", "in.bin"}), true, chip, wiring)) << "A -v";
    ASSERT_TRUE(ReadBack(board, chip, wiring)) << "R after A";

    const int eraseStart = EraseStart(c.width), eraseLength = EraseLength(c.width);
    const RunResult e = board.Run({"E", "-v", "-s", std::to_string(eraseStart), "-l", std::to_string(eraseLength)});
    std::fill(chip.begin() + eraseStart, chip.begin() + eraseStart + eraseLength, 0xFF);
    ASSERT_TRUE(Outcome(board, e, true, chip, wiring)) << "E -v";

    const std::vector<uint8_t> more = EveryValueAtBufferEnd(static_cast<size_t>(eraseLength), c.width, c.seed + 7);
    ASSERT_TRUE(WriteBytes(board.File("w.bin"), more));
    const RunResult w = board.Run({"W", "-f", "w.bin", "-s", std::to_string(eraseStart)});
    // The Intel chip's blocks power up locked and only the erase sequence unlocks them: W in a
    // later run must fail and leave them erased.
    if (!intel) std::copy(more.begin(), more.end(), chip.begin() + eraseStart);
    ASSERT_TRUE(Outcome(board, w, !intel, chip, wiring)) << "W";
    ASSERT_TRUE(ReadBack(board, chip, wiring)) << "R after W";
}

// Every usable device and width. The project's own devices (short registers, each kind of port
// name) take every mode through every cable; a vendor device takes every mode through the
// in-process cable and, through each of the others, the blind word mode and the polled buffer.
// What a cable does with a mode does not depend on the register's length, and what the length
// and the wiring do is seen in those, so the rest of the product would only repeat them at up to
// ten times a short device's cost.
std::vector<MatrixCase> FullMatrix() {
    std::vector<MatrixCase> cases;
    unsigned seed = 0;  // a case's place in the whole product, so that it keeps its seed
    for (MatrixCable cable : {MatrixCable::Sim, MatrixCable::Remote, MatrixCable::FtdiSim, MatrixCable::XvcSim,
                              MatrixCable::GpioSim, MatrixCable::JlinkSim, MatrixCable::DapSim})
        for (size_t d = 0; d < std::size(kDevices); ++d)
            for (int width : {1, 2})
                for (size_t m = 0; m < std::size(kModes); ++m) {
                    if ((width == 1 ? kDevices[d].noX8 : kDevices[d].noX16) != nullptr) continue;
                    ++seed;
                    const bool everyCombination = kDevices[d].source != Source::Shared || cable == MatrixCable::Sim;
                    const bool blindOrPolledBuffer = m == 0 || m == 5;  // none/word, data/buffer
                    if (everyCombination || blindOrPolledBuffer) cases.push_back({d, width, m, cable, seed});
                }
    return cases;
}

size_t DeviceIndex(const std::string& name) {
    for (size_t d = 0; d < std::size(kDevices); ++d)
        if (name == kDevices[d].name) return d;
    return 0;
}

// The normal run's few: each cable, both widths, port names that end in letters (lport64), repeat
// numbers (ep4ce22, stm32f469), number the bits (demowired) or lie outside the word (ep1c6),
// blind, toggle, data and status polling.
std::vector<MatrixCase> Subset() {
    return {
        {DeviceIndex("lport64"), 1, 4, MatrixCable::Sim, 1},
        {DeviceIndex("ep4ce22"), 2, 2, MatrixCable::Sim, 2},
        {DeviceIndex("demowired"), 2, 6, MatrixCable::Remote, 3},
        {DeviceIndex("stm32f469"), 2, 0, MatrixCable::FtdiSim, 4},
        {DeviceIndex("lport64"), 2, 3, MatrixCable::FtdiSim, 5},
        {DeviceIndex("ep1c6"), 1, 4, MatrixCable::FtdiSim, 6},
        {DeviceIndex("bga2001"), 1, 5, MatrixCable::XvcSim, 7},
        {DeviceIndex("lport64"), 2, 1, MatrixCable::GpioSim, 8},
        {DeviceIndex("demo"), 1, 2, MatrixCable::JlinkSim, 9},
        {DeviceIndex("atf1508"), 2, 6, MatrixCable::DapSim, 10},
    };
}

std::vector<MatrixCase> Cases() {
    const char* full = std::getenv("BSRFLASH_FULL_MATRIX");
    return full != nullptr && std::string(full) == "1" ? FullMatrix() : Subset();
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceMatrix, ::testing::ValuesIn(Cases()), CaseName());

// Every vendor file beside the project has its row, and the rows that leave out a width do so
// for the reason the wiring rule gives: a file the tool came to read is never dropped unseen.
TEST(DeviceMatrixTable, EveryVendorFileIsInTheMatrixOrLacksThePins) {
    if (!std::filesystem::exists(kShared)) GTEST_SKIP() << "no " << kShared;
    std::set<std::string> listed;
    for (const DeviceRow& row : kDevices)
        if (row.source == Source::Shared) listed.insert(row.file);
    for (const auto& entry : std::filesystem::directory_iterator(kShared)) {
        if (entry.path().extension() != ".bsd") continue;
        EXPECT_EQ(listed.count(entry.path().filename().string()), 1u) << entry.path();
    }

    ScratchDir scratch("matrix-table");
    for (const DeviceRow& row : kDevices) {
        if (row.source == Source::ExampleWiring) continue;
        const std::string bsdl = DevicePath(row, scratch);
        for (int width : {1, 2}) {
            BusWiring wiring;
            const char* expected = width == 1 ? row.noX8 : row.noX16;
            EXPECT_EQ(ChooseWiring(bsdl, width, kAddrWidth, wiring), expected ? expected : "")
                << row.file << " x" << 8 * width;
        }
    }
}

}  // namespace
