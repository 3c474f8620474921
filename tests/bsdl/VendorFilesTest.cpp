// Every vendor BSDL file beside the project is read, and its listing agrees with the file.
#include <cctype>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "base/Console.h"
#include "bsdl/ReaderFixture.h"

namespace {

// Checks the BSDL reader against real vendor files by comparing its listing with facts that
// separate code draws from the same file. The manifest names the files and gives a third opinion
// on lengths and ID codes. For each row the reader loads the file, Attributes and FactsOf work out
// the expected values from the raw text, and the captured Dump output is taken apart line by line.
// Header lines are compared as exact text, pin lines through a pattern. Debug mode is switched on
// for the loop and put back afterwards.
const std::string kVendorDir = BSRFLASH_SHARED_DIR "/bsdl";

struct ManifestRow {
    std::string file, useClause, idcodeBits, notes;
    int instructionLength = 0, boundaryLength = 0;
    bool hasIdcode = false;
};

// An empty field at the very end of a line is lost: "a\tb\t" gives two fields, not three.
// ReadManifest makes up for this by resizing.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

std::vector<ManifestRow> ReadManifest() {
    std::vector<ManifestRow> rows;
    std::istringstream in(ReaderTest::ReadFile(kVendorDir + "/MANIFEST.tsv"));
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = SplitTabs(line);
    // Turns a column name into its index, so the manifest's columns may stand in any order. A
    // missing name fails the test but yields 0, which lets reading go on; size_t{0} keeps both
    // returns of the lambda the same type.
    auto column = [&](const char* name) {
        for (size_t i = 0; i < header.size(); ++i) {
            if (header[i] == name) return i;
        }
        ADD_FAILURE() << "manifest column missing: " << name;
        return size_t{0};
    };
    const size_t file = column("file"), use = column("use_clause"),
                 il = column("instruction_length"), bl = column("boundary_length"),
                 has = column("has_idcode"), bits = column("idcode_bits"), notes = column("notes");
    while (std::getline(in, line)) {
        // With CRLF line ends the last field would otherwise keep the carriage return, and a blank
        // line would not count as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::string> f = SplitTabs(line);
        // Makes every column index valid for a short row; the added fields are empty and read as 0
        // or as no.
        f.resize(header.size());
        ManifestRow row;
        row.file = f[file];
        row.useClause = f[use];
        row.instructionLength = std::atoi(f[il].c_str());
        row.boundaryLength = std::atoi(f[bl].c_str());
        row.hasIdcode = f[has] == "yes";
        row.idcodeBits = f[bits];
        row.notes = f[notes];
        rows.push_back(row);
    }
    return rows;
}

// What the file itself says, worked out here with plain pattern matching, apart from the reader.
struct FileFacts {
    int instructionLength = -1, boundaryLength = -1;
    std::map<std::string, uint32_t> opcodes;  // first opcode of each instruction, upper case
    bool hasIdRegister = false;
    uint32_t idCode = 0, idMask = 0;
    // Cell numbers one port gets from the boundary register, -1 for none. The three flags remember
    // which kind of cell supplied them, so that a dedicated cell wins over a BIDIR one whichever
    // comes first in the file.
    struct Cells {
        int in = -1, out = -1, ctrl = -1;
        bool ownIn = false, observed = false, ownOut = false;
    };
    std::map<std::string, Cells> ports;  // port name as the listing shows it ("D(3)" as "D3")
};

std::string Upper(std::string s) {
    // The cast matters because toupper is undefined for negative values, which a plain char above
    // 0x7F can have.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The file without comments, with every attribute's value: its number, or its string pieces
// joined.
std::map<std::string, std::string> Attributes(const std::string& file) {
    std::string text;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t dash = line.find("--");
        // The line break is put back so that words on neighbouring lines do not run together.
        text += (dash == std::string::npos ? line : line.substr(0, dash)) + "\n";
    }
    // Plain scanning: a pattern over a whole register would take a deep recursion.
    std::map<std::string, std::string> values;
    // Same length as text, so a position found in lower is valid in text. Keywords are searched
    // here without regard to case, while values are copied from text with their case kept.
    const std::string lower = [&] {
        std::string l = text;
        for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return l;
    }();
    // Skips white space, returns the next run of letters, digits and underscores, and moves the
    // caller's position behind it. The result is empty if another character comes first.
    auto word = [&](size_t& at) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        const size_t begin = at;
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) ++at;
        return text.substr(begin, at - begin);
    };
    for (size_t at = lower.find("attribute"); at != std::string::npos; at = lower.find("attribute", at)) {
        // Steps over the keyword itself; without this the continue statements below would find the
        // same place for ever.
        at += 9;
        size_t look = at;
        const std::string name = word(look);
        const size_t is = lower.find("entity", look);
        if (name.empty() || is == std::string::npos) continue;
        // The variable is holds where "entity" begins, so the search for the word "is" starts 6
        // characters later, behind it.
        size_t after = lower.find("is", is + 6);
        if (after == std::string::npos) continue;
        after += 2;
        std::string body;
        bool inString = false;
        // A semicolon inside quotes belongs to the value and does not end it.
        for (; after < text.size() && (inString || text[after] != ';'); ++after) {
            if (text[after] == '"') inString = !inString;
            body.push_back(text[after]);
        }
        std::string value;
        bool quoted = false;
        inString = false;
        // Keeps what stands between quotes, so "ab" & "cd" becomes abcd and the joining signs and
        // line breaks drop out. A value without quotes, such as a length, is taken from body as it
        // is.
        for (char c : body) {
            if (c == '"') {
                inString = !inString;
                quoted = true;
            } else if (inString) {
                value.push_back(c);
            }
        }
        // emplace keeps the first value if a name comes up again.
        values.emplace(Upper(name), quoted ? value : body);
    }
    return values;
}

// Reads a bit pattern, first character highest, and skips everything but 0, 1 and X. For 1X0 the
// value is 100 (4) and the mask 101 (5). Beyond 32 bits the earlier ones are shifted out, and mask
// may be null.
uint32_t Bits(const std::string& text, uint32_t* mask) {
    uint32_t value = 0, care = 0;
    for (char c : text) {
        if (c != '0' && c != '1' && c != 'X' && c != 'x') continue;
        value = (value << 1) | (c == '1' ? 1u : 0u);
        care = (care << 1) | (c == 'X' || c == 'x' ? 0u : 1u);
    }
    if (mask != nullptr) *mask = care;
    return value;
}

FileFacts FactsOf(const std::string& file) {
    FileFacts facts;
    std::map<std::string, std::string> a = Attributes(file);
    // Looking up a missing attribute creates an empty string, which atoi turns into 0, so the -1
    // defaults do not survive this step.
    facts.instructionLength = std::atoi(a["INSTRUCTION_LENGTH"].c_str());
    facts.boundaryLength = std::atoi(a["BOUNDARY_LENGTH"].c_str());
    static const std::regex kInstruction(R"((\w+)\s*\(([^)]*)\))");
    const std::string& table = a["INSTRUCTION_OPCODE"];
    for (auto it = std::sregex_iterator(table.begin(), table.end(), kInstruction); it != std::sregex_iterator(); ++it) {
        const std::string name = Upper((*it)[1]);
        std::string codes = (*it)[2];
        // Keeps the first of several codes; without a comma, find gives npos and substr returns
        // the whole text.
        codes = codes.substr(0, codes.find(','));
        facts.opcodes.emplace(name, Bits(codes, nullptr));
    }
    if (a.count("IDCODE_REGISTER") != 0) {
        facts.hasIdRegister = true;
        facts.idCode = Bits(a["IDCODE_REGISTER"], &facts.idMask);
    }
    // Matches one cell entry. For "3 (BC_1, D(3), output3, X, 7, 1, Z)" group 1 is the cell 3,
    // groups 2 and 3 are D and 3, group 4 is the function and group 6 the control cell 7. The last
    // three fields are optional as a block, so an input cell matches too.
    static const std::regex kCell(
        R"((\d+)\s*\(\s*\w+\s*,\s*([\w*]+)\s*(?:\(\s*(\d+)\s*\))?\s*,\s*(\w+)\s*,\s*(\w+)\s*)"
        R"((?:,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\w+)\s*)?\))");
    const std::string& cells = a["BOUNDARY_REGISTER"];
    for (auto it = std::sregex_iterator(cells.begin(), cells.end(), kCell); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const int cell = std::stoi(m[1]);
        const std::string port = std::string(m[2]) + std::string(m[3]);
        const std::string function = Upper(m[4]);
        const int control = m[6].matched ? std::stoi(m[6]) : -1;
        const std::string result = Upper(m[8]);
        // Creates the entry even if no branch below fills it, so cells written with "*" as their
        // port leave a "*" entry that the test has to pass over.
        FileFacts::Cells& p = facts.ports[port];
        if (function == "INPUT") {
            p.in = cell;
            p.ownIn = true;
        } else if (function == "OBSERVE_ONLY") {
            // An observing cell replaces the input taken from a BIDIR cell but gives way to a real
            // INPUT cell; an INPUT that follows later overwrites it.
            if (!p.ownIn) p.in = cell;
            p.observed = true;
        } else if (function == "OUTPUT2" || function == "OUTPUT3") {
            // Clears a control cell left by an earlier BIDIR cell, which would otherwise stay with
            // an output that has no control of its own.
            if (!p.ownOut) p.ctrl = -1;
            p.out = cell;
            p.ownOut = true;
            if (control >= 0) p.ctrl = control;
        } else if (function == "BIDIR" && control >= 0) {
            // A BIDIR cell fills just the directions that no dedicated cell has claimed, and so
            // can serve as input and output at once.
            if (!p.ownIn && !p.observed) p.in = cell;
            if (!p.ownOut) {
                p.out = cell;
                p.ctrl = control;
            }
        }
    }
    return facts;
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
    return text;
}

using VendorFiles = ReaderTest;

// Every file is read, and the -d listing agrees with the file: instruction length, opcodes, ID
// code and mask, boundary length, and every pin's input, output and control cells.
TEST_F(VendorFiles, EveryFileIsReadAndListedAsItSays) {
    if (!std::filesystem::exists(kVendorDir + "/MANIFEST.tsv")) {
        GTEST_SKIP() << "no vendor BSDL files at " << kVendorDir;
    }
    const std::vector<ManifestRow> rows = ReadManifest();
    ASSERT_EQ(rows.size(), 16u);
    const bool debug = DebugMode();
    SetDebugMode(true);
    int read = 0;
    for (const ManifestRow& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = kVendorDir + "/" + row.file;
        ::testing::internal::CaptureStdout();
        const int result = reader->ReadFile(path);
        const std::string out = EndCapture();
        EXPECT_EQ(result, 0) << out;
        // A file that fails to load is not compared further, but it leaves read below 16, which
        // the last check reports.
        if (result != 0) continue;
        ++read;
        // Only the buffer chip, whose generic names no package, says a word.
        EXPECT_EQ(out, row.file == "sn74bct8244a.bsd" ? "Package UNDEFINED, Pin Map of JT Used ! " : "");
        const FileFacts facts = FactsOf(ReadFile(path));
        EXPECT_EQ(facts.instructionLength, row.instructionLength);
        EXPECT_EQ(facts.boundaryLength, row.boundaryLength);
        EXPECT_EQ(facts.hasIdRegister, row.hasIdcode);

        StartCapture();
        device->Dump();
        const std::string listing = EndCapture();
        std::istringstream lines(listing);
        // Takes the eight lines before the pin list. If the listing is shorter, the rest stay
        // empty and the comparisons fail.
        std::vector<std::string> header(8);
        for (std::string& line : header) std::getline(lines, line);
        uint32_t manifestMask = 0;
        const uint32_t manifestCode = Bits(row.idcodeBits, &manifestMask);
        // The label has to match the listing letter for letter, spelling included. Without an ID
        // code both numbers are expected as 0.
        EXPECT_EQ(header[1], "Devicd ID:" + Hex(row.hasIdcode ? manifestCode : 0) +
                                 "\t\tDevice ID mask:" + Hex(row.hasIdcode ? manifestMask : 0));
        EXPECT_EQ(facts.idCode, row.hasIdcode ? manifestCode : 0u);
        EXPECT_EQ(header[2], "Instruction length:" + std::to_string(row.instructionLength));
        // An instruction missing from the file yields "none", which no hexadecimal number in the
        // listing can equal.
        auto opcode = [&](const char* name) {
            auto found = facts.opcodes.find(name);
            return found == facts.opcodes.end() ? std::string("none") : Hex(found->second);
        };
        // Files that list PRELOAD but no SAMPLE are expected to show the PRELOAD opcode on the
        // SAMPLE line.
        const std::string sample = facts.opcodes.count("SAMPLE") ? opcode("SAMPLE") : opcode("PRELOAD");
        EXPECT_EQ(header[3], "Instruction BYPASS:" + opcode("BYPASS"));
        EXPECT_EQ(header[4], "Instruction EXTEST:" + opcode("EXTEST"));
        EXPECT_EQ(header[5], "Instruction IDCODE:" + (row.hasIdcode ? opcode("IDCODE") : Hex(0xFFFFFFFF)));
        EXPECT_EQ(header[6], "Instruction SAMPLE:" + sample);
        EXPECT_EQ(device->boundaryLength, row.boundaryLength);

        static const std::regex kPinLine(
            R"(^#\s*(\d+)\t(\S+)\s+(\S*)\s+(PIN_\w+)\s+In:\s*(-?\d+) Out:\s*(-?\d+) Ctrl:\s*(-?\d+)$)");
        EXPECT_GT(facts.ports.size(), 10u);
        int pins = 0, bidirPins = 0;
        std::map<std::string, int> listed;
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, kPinLine)) << line;
            const std::string port = m[2];
            listed[port] = 1;
            FileFacts::Cells expected;
            auto found = facts.ports.find(port);
            // A pin without a boundary cell keeps the defaults, so its line must show -1 three
            // times.
            if (found != facts.ports.end()) expected = found->second;
            EXPECT_EQ(std::stoi(m[5]), expected.in) << port;
            EXPECT_EQ(std::stoi(m[6]), expected.out) << port;
            EXPECT_EQ(std::stoi(m[7]), expected.ctrl) << port;
            // Input and output on the same cell is the mark of a pin served by a BIDIR cell.
            if (expected.in >= 0 && expected.in == expected.out) ++bidirPins;
            ++pins;
        }
        EXPECT_EQ(pins, device->PinCount());
        // The manifest counts the BIDIR cells; each serves one pin.
        const bool hasBidir = row.notes.find(" 0 BIDIR") == std::string::npos;
        // The space before the 0 in the searched text keeps a count such as "10 BIDIR" from
        // passing as none.
        EXPECT_EQ(bidirPins > 0, hasBidir) << bidirPins;
        // The loop above checks the listed pins against the file; this one goes the other way and
        // catches ports of the file that the listing leaves out.
        for (const auto& [port, cells] : facts.ports) {
            if (port != "*") {
                EXPECT_EQ(listed.count(port), 1u) << port;
            }
        }
    }
    SetDebugMode(debug);
    EXPECT_EQ(read, 16);
}

}  // namespace
