// The production-line additions through the built programs on the simulated demo board: the
// run record (--report), serial numbers ([Serial]) and bsrflash-gang. Every claim is checked on
// the board's flash image or on the files written, never on the tool's word.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "MiniJson.h"
#include "base/Sha256.h"
#include "support/DemoBoard.h"

namespace {

#define REQUIRE_DEMO()                                               \
    do {                                                             \
        if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board"; \
    } while (0)

// The demo wires the data bus byte-swapped: byte n of the file is byte n ^ 1 of the image.
uint8_t ChipByte(const std::vector<uint8_t>& image, size_t fileOffset) { return image.at(fileOffset ^ 1); }

std::string DigestOf(const std::vector<uint8_t>& bytes) {
    Sha256 sha;
    sha.Update(bytes);
    return sha.FinalHex();
}

JsonValue ReadReport(const std::string& path) {
    bool ok = false;
    JsonValue value = ParseJson(ReadTextFile(path), ok);
    EXPECT_TRUE(ok) << "not JSON: " << ReadTextFile(path);
    return value;
}

using Kind = JsonValue::Kind;

// Every key of the documented record, with its kind.
void ExpectSchema(const JsonValue& r) {
    ASSERT_EQ(r.kind, Kind::Object);
    EXPECT_EQ(r["schema"].text, "bsrflash-report/1");
    EXPECT_EQ(r["tool"]["name"].text, "bsrflash");
    EXPECT_EQ(r["tool"]["version"].kind, Kind::String);
    EXPECT_EQ(r["started"].text.size(), 20u) << r["started"].text;  // 2027-01-03T08:00:11Z
    EXPECT_EQ(r["command"].kind, Kind::String);
    EXPECT_EQ(r["verify"].kind, Kind::Bool);
    EXPECT_EQ(r["fcd"]["path"].kind, Kind::String);
    EXPECT_TRUE(r["fcd"]["sha256"].text.size() == 64u || r["fcd"]["sha256"].kind == Kind::Null);
    EXPECT_TRUE(r.Has("data") && r.Has("device") && r.Has("chain") && r.Has("range") && r.Has("serial"));
    EXPECT_EQ(r["chain"].kind, Kind::Array);
    ASSERT_EQ(r["phases"].kind, Kind::Array);
    for (const JsonValue& phase : r["phases"].items) {
        EXPECT_EQ(phase["name"].kind, Kind::String);
        EXPECT_EQ(phase["start_ms"].kind, Kind::Number);
        EXPECT_GE(phase["duration_ms"].number, 0.0);
        EXPECT_TRUE(phase["result"].text == "ok" || phase["result"].text == "failed" ||
                    phase["result"].text == "interrupted");
    }
    EXPECT_EQ(r["duration_ms"].kind, Kind::Number);
    EXPECT_TRUE(r["result"].text == "success" || r["result"].text == "failure" || r["result"].text == "interrupted");
    EXPECT_EQ(r["exit_code"].kind, Kind::Number);
    EXPECT_TRUE(r.Has("error"));
}

TEST(Sha256, KnownAnswers) {
    const std::string abc = "abc";
    EXPECT_EQ(DigestOf({abc.begin(), abc.end()}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(DigestOf({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Two blocks, and a message split across updates at every point of a block boundary.
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(DigestOf({two.begin(), two.end()}), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    const std::vector<uint8_t> million(1000000, 'a');
    for (size_t split : {0u, 1u, 63u, 64u, 65u, 500000u}) {
        Sha256 sha;
        sha.Update({million.data(), split});
        sha.Update({million.data() + split, million.size() - split});
        EXPECT_EQ(sha.FinalHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0") << split;
    }
}

TEST(RunReport, SuccessFailureAndReadRecords) {
    REQUIRE_DEMO();
    DemoBoard board("report");
    const std::vector<uint8_t> data = PatternBytes(4096, 3);
    ASSERT_TRUE(WriteBytes(board.File("data.bin"), data));

    // A -v that succeeds: the record names the files by their digests and every phase is ok.
    RunResult run = board.Run({"A", "-v", "-f", "data.bin", "--report", "a.json"});
    ASSERT_EQ(run.status, 0) << run.out;
    JsonValue r = ReadReport(board.File("a.json"));
    ExpectSchema(r);
    EXPECT_EQ(r["command"].text, "A");
    EXPECT_EQ(r["result"].text, "success");
    EXPECT_EQ(r["exit_code"].number, 0);
    EXPECT_EQ(r["error"].kind, Kind::Null);
    EXPECT_EQ(r["data"]["sha256"].text, DigestOf(data));
    EXPECT_EQ(r["fcd"]["sha256"].text, DigestOf(ReadBytes(board.Fcd())));
    EXPECT_EQ(r["device"]["idcode"].text, "0x1B6011AB");
    EXPECT_EQ(r["range"]["length"].number, 4096);
    std::vector<std::string> names;
    for (const JsonValue& phase : r["phases"].items) {
        names.push_back(phase["name"].text);
        EXPECT_EQ(phase["result"].text, "ok");
    }
    for (const char* name : {"Setup FCD File", "Check Device ID", "Erase", "Write", "Verify"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_EQ(names.back(), "Verify");
    // The run's output is the same with and without the record.
    const RunResult plain = board.Run({"V", "-f", "data.bin"});
    const RunResult recorded = board.Run({"V", "-f", "data.bin", "--report", "v.json"});
    EXPECT_EQ(plain.out, recorded.out);

    // R: the record's digest is that of the file written.
    ASSERT_EQ(board.Run({"R", "-f", "back.bin", "-l", "4096", "--report", "r.json"}).status, 0);
    EXPECT_EQ(ReadReport(board.File("r.json"))["data"]["sha256"].text, DigestOf(ReadBytes(board.File("back.bin"))));
    EXPECT_EQ(ReadBytes(board.File("back.bin")), data);

    // A wrong ID code: failure, the exit status and the failing phase's text; the old record is
    // replaced.
    board.Set("Simulator", "IdCode", "0x12345678");
    run = board.Run({"W", "-f", "data.bin", "--report", "a.json"});
    EXPECT_EQ(run.status, 1);
    r = ReadReport(board.File("a.json"));
    ExpectSchema(r);
    EXPECT_EQ(r["result"].text, "failure");
    EXPECT_EQ(r["exit_code"].number, 1);
    EXPECT_NE(r["error"].text.find("ID CODE ERROR (0x12345678)"), std::string::npos) << r["error"].text;
    EXPECT_EQ(r["phases"].items.back()["name"].text, "Check Device ID");
    EXPECT_EQ(r["phases"].items.back()["result"].text, "failed");

    // An FCD file that cannot be read still gives a record, without a device.
    run = RunBsrflash({"T", "-c", "missing.fcd", "--report", "t.json"}, board.File(""));
    EXPECT_NE(run.status, 0);
    r = ReadReport(board.File("t.json"));
    ExpectSchema(r);
    EXPECT_EQ(r["device"].kind, Kind::Null);
    EXPECT_EQ(r["fcd"]["sha256"].kind, Kind::Null);
}

TEST(RunReport, RefusedOptionsAndAnUnwritableRecord) {
    REQUIRE_DEMO();
    DemoBoard board("report-bad");
    EXPECT_EQ(board.Run({"T", "--report"}).status, 255);
    EXPECT_EQ(board.Run({"T", "--report", ""}).status, 255);
    EXPECT_EQ(board.Run({"W", "--serial", "12x"}).status, 255);
    // A record that cannot be put in place fails a run that otherwise succeeded.
    const RunResult run = board.Run({"T", "--report", board.File("no-such-folder/t.json")});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("Cannot write the report file " + board.File("no-such-folder/t.json") +
                           ": its folder is missing or takes no new file !"),
              std::string::npos)
        << run.out;
    // A folder as the record: said once, with the reason.
    std::string dir = board.File("");
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    const RunResult folder = board.Run({"T", "--report", dir});
    EXPECT_EQ(folder.status, 1);
    const size_t said = folder.out.find("Cannot write the report file");
    ASSERT_NE(said, std::string::npos) << folder.out;
    EXPECT_NE(folder.out.find(": it is a folder !", said), std::string::npos) << folder.out;
    EXPECT_EQ(folder.out.find("Cannot write the report file", said + 1), std::string::npos) << folder.out;
    EXPECT_EQ(run.out.find("SUCCESS"), std::string::npos) << run.out;
}

class SerialBoard : public DemoBoard {
public:
    explicit SerialBoard(const std::string& name, const std::string& format = "little", int length = 4)
        : DemoBoard(name) {
        Set("Serial", "Address", "0x102");
        Set("Serial", "Length", std::to_string(length));
        Set("Serial", "Format", format);
        Set("Serial", "Counter", "counter.txt");
        EXPECT_TRUE(WriteTextFile(File("counter.txt"), "1000\n"));
        EXPECT_TRUE(WriteBytes(File("data.bin"), std::vector<uint8_t>(1024, 0x11)));
    }
    // The four bytes at the serial's address, as a little-endian number read off the image.
    uint32_t ChipSerial() {
        const std::vector<uint8_t> image = ImageBytes();
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | ChipByte(image, 0x102 + static_cast<size_t>(i));
        return value;
    }
    std::string Counter() { return ReadTextFile(File("counter.txt")); }
};

TEST(SerialNumbers, TenRunsGiveTenConsecutiveNumbersOnTheChip) {
    REQUIRE_DEMO();
    SerialBoard board("serial-ten");
    for (uint32_t n = 0; n < 10; ++n) {
        const RunResult run = board.Run({"A", "-f", "data.bin", "--report", "r.json"});
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(board.ChipSerial(), 1000 + n);
        EXPECT_EQ(ReadReport(board.File("r.json"))["serial"]["value"].number, 1000 + n);
        // The rest of the image is the file's.
        const std::vector<uint8_t> image = board.ImageBytes();
        for (size_t i = 0; i < 1024; ++i)
            if (i < 0x102 || i >= 0x106) {
                ASSERT_EQ(ChipByte(image, i), 0x11) << i;
            }
    }
    EXPECT_EQ(board.Counter(), "1010\n");
    // W with -v given or not verifies: the run shows the verify.
    EXPECT_NE(board.Run({"W", "-f", "data.bin"}).out.find("[Verify]"), std::string::npos);
}

TEST(SerialNumbers, AFailedRunDoesNotAdvanceAndAGivenNumberLeavesTheCounter) {
    REQUIRE_DEMO();
    SerialBoard board("serial-fail");
    board.Set("Simulator", "IdCode", "0x12345678");
    EXPECT_EQ(board.Run({"A", "-f", "data.bin"}).status, 1);
    EXPECT_EQ(board.Counter(), "1000\n");
    board.Remove("Simulator", "IdCode");
    // A serial outside the data written is refused before anything is written.
    EXPECT_TRUE(WriteBytes(board.File("short.bin"), std::vector<uint8_t>(0x100, 0x22)));
    RunResult run = board.Run({"A", "-f", "short.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("Serial number at 0x102 (4 bytes) lies outside the data written !"), std::string::npos)
        << run.out;
    EXPECT_EQ(board.Counter(), "1000\n");
    // --serial: that number, the counter untouched; V with it checks the number on the chip.
    run = board.Run({"A", "-f", "data.bin", "--serial", "0x2A"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(board.ChipSerial(), 42u);
    EXPECT_EQ(board.Counter(), "1000\n");
    EXPECT_EQ(board.Run({"V", "-f", "data.bin", "--serial", "42"}).status, 0);
    EXPECT_EQ(board.Run({"V", "-f", "data.bin", "--serial", "43"}).status, 1);
}

TEST(SerialNumbers, FormatsAndRefusedSettings) {
    REQUIRE_DEMO();
    struct Case {
        const char* format;
        int length;
        const char* value;  // --serial
        const char* bytes;  // in file order; empty: refused
    } cases[] = {
        {"big", 4, "0x01020304", "\x01\x02\x03\x04"},
        {"little", 2, "0x0102", "\x02\x01"},
        {"decimal", 6, "4711", "004711"},
        {"hex", 4, "0xBEEF", "BEEF"},
        {"little", 1, "256", ""},   // does not fit
        {"decimal", 3, "1000", ""},  // does not fit
        {"octal", 4, "1", ""},       // no such format
        {"little", 9, "1", ""},      // too long for binary
    };
    for (const Case& c : cases) {
        SerialBoard board("serial-format", c.format, c.length);
        const RunResult run = board.Run({"W", "-f", "data.bin", "--serial", c.value});
        const std::string expected = c.bytes;
        if (expected.empty()) {
            EXPECT_EQ(run.status, 1) << c.format << " " << c.value << run.out;
            EXPECT_NE(run.out.find("[Serial]\n"), std::string::npos) << run.out;
            continue;
        }
        ASSERT_EQ(run.status, 0) << c.format << run.out;
        const std::vector<uint8_t> image = board.ImageBytes();
        std::string got;
        for (size_t i = 0; i < expected.size(); ++i) got += static_cast<char>(ChipByte(image, 0x102 + i));
        EXPECT_EQ(got, expected) << c.format;
    }
}

// Counters and options that cannot give a board its number are refused before the chip is
// touched: a counter reached through a link (its replacement would leave the file the link names
// behind, to hand out the same numbers again), a counter that cannot move past its number, and
// --serial for a board without a [Serial] section (no number would be written or checked).
TEST(SerialNumbers, CountersAndOptionsThatCannotNumberTheBoard) {
    REQUIRE_DEMO();
    struct Case {
        const char* name;
        const char* counter;  // the counter file's text; null: a link to a file holding 1000
        bool section;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
#ifndef _WIN32
        {"link", nullptr, true, {"A", "-f", "data.bin"}, "counter.txt: a symbolic link"},
#endif
        {"last", "18446744073709551615\n", true, {"A", "-f", "data.bin"}, "cannot move past 18446744073709551615"},
        {"given-w", "1000\n", false, {"W", "-f", "data.bin", "--serial", "42"}, "--serial needs a [Serial] section"},
        {"given-a", "1000\n", false, {"A", "-f", "data.bin", "--serial", "42"}, "--serial needs a [Serial] section"},
        {"given-v", "1000\n", false, {"V", "-f", "data.bin", "--serial", "42"}, "--serial needs a [Serial] section"},
    };
    for (const Case& c : cases) {
        DemoBoard board(std::string("serial-edge-") + c.name);
        if (c.section) {
            board.Set("Serial", "Address", "0x102");
            board.Set("Serial", "Length", "20");
            board.Set("Serial", "Format", "decimal");
            board.Set("Serial", "Counter", "counter.txt");
        }
        ASSERT_TRUE(WriteBytes(board.File("data.bin"), std::vector<uint8_t>(1024, 0x11)));
        if (c.counter != nullptr) {
            ASSERT_TRUE(WriteTextFile(board.File("counter.txt"), c.counter));
        } else {
            ASSERT_TRUE(WriteTextFile(board.File("real.txt"), "1000\n"));
            std::remove(board.File("counter.txt").c_str());
            std::filesystem::create_symlink("real.txt", board.File("counter.txt"));
        }
        const RunResult run = board.Run(c.args);
        EXPECT_EQ(run.status, 1) << c.name << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.name << run.out;
        const std::vector<uint8_t> image = board.ImageBytes();
        EXPECT_TRUE(image == std::vector<uint8_t>(image.size(), 0xFF)) << c.name << ": the chip was written";
        if (c.counter != nullptr) {
            EXPECT_EQ(ReadTextFile(board.File("counter.txt")), c.counter) << c.name;
        } else {
            EXPECT_EQ(ReadTextFile(board.File("real.txt")), "1000\n");
            EXPECT_TRUE(std::filesystem::is_symlink(board.File("counter.txt")));
        }
    }
}

TEST(SerialNumbers, TwoRunsAtOnceNeverShareANumber) {
    REQUIRE_DEMO();
    SerialBoard first("serial-once-a");
    // A second board with its own image that counts on the first board's counter.
    DemoBoard second("serial-once-b");
    second.Set("Serial", "Address", "0x102");
    second.Set("Serial", "Length", "4");
    second.Set("Serial", "Counter", first.File("counter.txt"));
    ASSERT_TRUE(WriteBytes(second.File("data.bin"), std::vector<uint8_t>(1024, 0x11)));
    // Big images, so that the two runs overlap.
    ASSERT_TRUE(WriteBytes(first.File("big.bin"), std::vector<uint8_t>(64 * 1024, 0x33)));
    ASSERT_TRUE(WriteBytes(second.File("big.bin"), std::vector<uint8_t>(64 * 1024, 0x33)));
    auto a = std::async(std::launch::async, [&] { return first.Run({"W", "-f", "big.bin"}); });
    auto b = std::async(std::launch::async, [&] { return second.Run({"W", "-f", "big.bin"}); });
    ASSERT_EQ(a.get().status, 0);
    ASSERT_EQ(b.get().status, 0);
    std::set<uint32_t> values{first.ChipSerial()};
    const std::vector<uint8_t> image = second.ImageBytes();
    uint32_t other = 0;
    for (int i = 3; i >= 0; --i) other = other << 8 | ChipByte(image, 0x102 + static_cast<size_t>(i));
    values.insert(other);
    EXPECT_EQ(values, (std::set<uint32_t>{1000, 1001}));
    EXPECT_EQ(first.Counter(), "1002\n");
}

TEST(Gang, FourBoardsAtOnceOneFails) {
    REQUIRE_DEMO();
    std::vector<std::unique_ptr<SerialBoard>> boards;
    for (int n = 0; n < 4; ++n) boards.push_back(std::make_unique<SerialBoard>("gang-" + std::to_string(n)));
    // One counter for all, in the first board's folder; board 3 answers a wrong ID code.
    for (auto& board : boards) board->Set("Serial", "Counter", boards[0]->File("counter.txt"));
    boards[2]->Set("Simulator", "IdCode", "0x12345678");
    const std::vector<uint8_t> data = PatternBytes(8192, 9);
    ASSERT_TRUE(WriteBytes(boards[0]->File("image.bin"), data));
    std::vector<std::string> args{"A", "-v", "-f", boards[0]->File("image.bin"), "--logs", boards[0]->File("")};
    for (auto& board : boards) {
        args.push_back("-c");
        args.push_back(board->Fcd());
    }
    const RunResult run = RunBinary(BSRFLASH_GANG_BINARY, args, boards[0]->File(""));
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("1 of 4 boards failed"), std::string::npos) << run.out;
    for (int n = 0; n < 4; ++n) {
        const std::string& fcd = boards[static_cast<size_t>(n)]->Fcd();
        const size_t line = run.out.find("\n" + std::to_string(n + 1) + "     " + fcd);
        ASSERT_NE(line, std::string::npos) << run.out;
        const std::string row = run.out.substr(line, run.out.find('\n', line + 1) - line);
        EXPECT_NE(row.find(n == 2 ? "FAILED" : "OK"), std::string::npos) << row;
    }
    // The chips: boards 1, 2 and 4 hold the image with 1000, 1001 and 1003; board 3 is blank.
    const uint32_t expected[] = {1000, 1001, 0, 1003};
    for (size_t n = 0; n < 4; ++n) {
        SerialBoard& board = *boards[n];
        const std::vector<uint8_t> image = board.ImageBytes();
        if (n == 2) {
            EXPECT_TRUE(image.empty() || image == std::vector<uint8_t>(image.size(), 0xFF));
            continue;
        }
        EXPECT_EQ(board.ChipSerial(), expected[n]);
        for (size_t i = 0; i < data.size(); ++i)
            if (i < 0x102 || i >= 0x106) {
                ASSERT_EQ(ChipByte(image, i), data[i]) << n << " " << i;
            }
        EXPECT_EQ(board.Faults(), "");
    }
    EXPECT_EQ(boards[0]->Counter(), "1004\n");
    // Each board's log and record stand in the log folder.
    EXPECT_NE(ReadTextFile(boards[0]->File("gang-3-board.log")).find("ID CODE ERROR"), std::string::npos);
    EXPECT_EQ(ReadReport(boards[0]->File("gang-4-board.json"))["serial"]["value"].number, 1003);
}

// Two boards that name one counter by different paths share it (the gang once locked it twice
// and waited on itself); a counter that cannot give every board a number is refused.
TEST(Gang, OneCounterByTwoPathsAndACounterAtItsEnd) {
    REQUIRE_DEMO();
    SerialBoard first("gang-alias-a");
    SerialBoard second("gang-alias-b");
    second.Set("Serial", "Counter", first.File("") + "/./counter.txt");
    first.Set("Serial", "Counter", first.File("counter.txt"));
    const std::vector<std::string> args{"A", "-f", first.File("data.bin"), "--logs", first.File(""),
                                        "-c", first.Fcd(), "-c", second.Fcd()};
    const RunResult run = RunBinary(BSRFLASH_GANG_BINARY, args, first.File(""));
    ASSERT_EQ(run.status, 0) << run.out;
    std::set<uint32_t> values{first.ChipSerial(), second.ChipSerial()};
    EXPECT_EQ(values, (std::set<uint32_t>{1000, 1001}));
    EXPECT_EQ(first.Counter(), "1002\n");
    // 18446744073709551614 for the first board, nothing left for the second.
    ASSERT_TRUE(WriteTextFile(first.File("counter.txt"), "18446744073709551614\n"));
    first.Set("Serial", "Format", "decimal");
    first.Set("Serial", "Length", "20");
    second.Set("Serial", "Format", "decimal");
    second.Set("Serial", "Length", "20");
    const std::vector<uint8_t> before = first.ImageBytes();
    const RunResult end = RunBinary(BSRFLASH_GANG_BINARY, args, first.File(""));
    EXPECT_EQ(end.status, 1) << end.out;
    EXPECT_NE(end.out.find("cannot move past 18446744073709551615"), std::string::npos) << end.out;
    EXPECT_EQ(first.ImageBytes(), before);
    EXPECT_EQ(first.Counter(), "18446744073709551614\n");
}

TEST(Gang, RefusedCommandLines) {
    REQUIRE_DEMO();
    DemoBoard board("gang-usage");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"A"}, {"A", "-x", "y"}, {"A", "--list", "missing.txt"}, {"A", "-c"}, {"A", "-c", "a.fcd", "--logs", "nowhere"}}) {
        const RunResult run = RunBinary(BSRFLASH_GANG_BINARY, args, board.File(""));
        EXPECT_EQ(run.status, 255) << run.out;
    }
    // A list file: blank lines and comments skipped.
    ASSERT_TRUE(WriteTextFile(board.File("boards.txt"), "# the line\n\n" + board.Fcd() + "\n"));
    const RunResult run = RunBinary(BSRFLASH_GANG_BINARY, {"T", "--list", "boards.txt"}, board.File(""));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("All 1 boards: >>> SUCCESS <<<"), std::string::npos) << run.out;
}

}  // namespace
