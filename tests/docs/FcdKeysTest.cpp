// Every key the FCD readers look up is documented in bsrflash.fcd(5), and every key the page
// documents is looked up by some reader.
//
// This test program supplies the INI lookups of platform/Ini.h itself, so the system's ones are
// not linked into it: each lookup is answered by the file reader every system has and noted with
// its section and key. The readers then run over every example board and over variants of the
// demo board that take each cable driver the build knows, the polled and buffered programming
// and a [Serial] section; the keys they asked for are held against the keys the page lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/RunMain.h"
#include "app/SerialNumber.h"
#include "base/RecordingSink.h"
#include "platform/Ini.h"
#include "platform/IniFileReader.h"
#include "setup/ReadFcdFile.h"
#include "support/RunBinary.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Section (lower case) -> the keys (lower case) looked up in it.
std::map<std::string, std::set<std::string>>& Lookups() {
    static std::map<std::string, std::set<std::string>> lookups;
    return lookups;
}

void Note(const std::string& section, const std::string& key) { Lookups()[Lower(section)].insert(Lower(key)); }

}  // namespace

std::string IniGetString(const std::string& section, const std::string& key, const std::string& defaultValue,
                         int capacity, const std::string& path) {
    Note(section, key);
    return IniFileGetString(section, key, defaultValue, capacity, path);
}

int IniGetInt(const std::string& section, const std::string& key, int defaultValue, const std::string& path) {
    Note(section, key);
    return IniFileGetInt(section, key, defaultValue, path);
}

bool IniHasSection(const std::string& section, const std::string& path) { return IniFileHasSection(section, path); }

std::vector<std::string> IniGetKeys(const std::string& section, const std::string& path) {
    return IniFileGetKeys(section, path);
}

namespace {

const std::string kSource = BSRFLASH_SOURCE_DIR;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Section (lower case) -> the keys (lower case) the page lists: the words of each term line
// (the line after .TP) below a heading that names a section in brackets. A heading without
// brackets (a subsection such as "Programming modes") lists no keys.
std::map<std::string, std::set<std::string>> DocumentedKeys() {
    std::map<std::string, std::set<std::string>> keys;
    std::istringstream page(ReadText(kSource + "/man/bsrflash.fcd.5"));
    const std::regex heading(R"(^\.S[HS] .*\[([A-Za-z]+)\])");
    const std::regex word(R"([A-Za-z][A-Za-z0-9]*)");
    std::string line;
    std::string section;
    bool term = false;
    while (std::getline(page, line)) {
        std::smatch match;
        if (line.rfind(".SH", 0) == 0 || line.rfind(".SS", 0) == 0) {
            section = std::regex_search(line, match, heading) ? Lower(match[1].str()) : "";
            term = false;
            continue;
        }
        if (line.rfind(".TP", 0) == 0) {
            term = true;
            continue;
        }
        if (term && !section.empty()) {
            // The macro (.B, .BR, ...), font escapes and the quoted separators are no keys.
            std::string words = std::regex_replace(line.substr(line.find(' ') + 1), std::regex(R"(\\f.|"[^"]*")"), " ");
            for (auto it = std::sregex_iterator(words.begin(), words.end(), word); it != std::sregex_iterator(); ++it)
                keys[section].insert(Lower(it->str()));
        }
        term = false;
    }
    return keys;
}

// `text` with `lines` put right below the first header of `section` (first keys win), or in a new
// section at the end.
std::string WithKeys(const std::string& text, const std::string& section, const std::string& lines) {
    std::istringstream in(text);
    std::string out;
    std::string line;
    bool done = false;
    while (std::getline(in, line)) {
        out += line + "\n";
        std::string bare = line;
        bare.erase(std::remove_if(bare.begin(), bare.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                   bare.end());
        if (!done && Lower(bare) == "[" + Lower(section) + "]") {
            out += lines;
            done = true;
        }
    }
    return done ? out : out + "\n[" + section + "]\n" + lines;
}

class FcdKeys : public ::testing::Test {
protected:
    // The boards are written beside a copy of the examples, so that their relative paths hold.
    void SetUp() override {
        std::filesystem::copy(kSource + "/examples", scratch.File("examples"), std::filesystem::copy_options::recursive);
        std::filesystem::current_path(scratch.path());
    }

    // Writes `text` as a board in `folder` (below the examples' copy) whose simulated image and
    // log stay in the scratch folder.
    std::string Board(const std::string& text, const std::string& folder = "") {
        const std::string name = "board" + std::to_string(++boards);
        const std::string path = scratch.File("examples/" + folder + name + ".fcd");
        std::ofstream(path, std::ios::binary)
            << WithKeys(text, "Simulator", "Image=" + scratch.File(name + ".bin") + "\nLog=" + scratch.File(name + ".log") + "\n");
        return path;
    }

    // Reads the board as the tool does; on a simulated cable also runs T, which builds the board.
    void Read(const std::string& path, bool simulated) {
        RecordingSink sink;
        FlashConfig config;
        ReadFcdFile(path, config);
        SerialSettings serial;
        ReadSerialSettings(path, serial);
        if (simulated) {
            const char* const argv[] = {"bsrflash", "T", "-c", path.c_str()};
            RunMain(4, argv);
        }
    }

    static bool Simulated(const std::string& driver) {
        return driver == "sim" || (driver.size() > 4 && driver.compare(driver.size() - 4, 4, "-sim") == 0);
    }

    // The drivers the build knows, as an unknown driver's message lists them.
    std::vector<std::string> Drivers() {
        RecordingSink sink;
        FlashConfig config;
        ReadFcdFile(Board(WithKeys(ReadText(kSource + "/examples/demo.fcd"), "Cable", "Driver=no-such-driver\n")), config);
        const std::string text = sink.Text();
        const std::string label = "Cable drivers: ";
        const size_t start = text.find(label);
        std::vector<std::string> drivers;
        if (start == std::string::npos) return drivers;
        std::istringstream list(text.substr(start + label.size(), text.find('\n', start) - start - label.size()));
        std::string name;
        while (std::getline(list, name, ',')) {
            name.erase(0, name.find_first_not_of(' '));
            drivers.push_back(name);
        }
        return drivers;
    }

    ScratchDir scratch{"fcd-keys"};
    int boards = 0;
};

TEST_F(FcdKeys, EveryKeyTheReadersLookUpIsDocumentedAndEveryDocumentedKeyIsRead) {
    Lookups().clear();
    std::vector<std::filesystem::path> examples;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource + "/examples"))
        if (entry.path().extension() == ".fcd") examples.push_back(entry.path());
    ASSERT_FALSE(examples.empty());
    for (const std::filesystem::path& example : examples) {
        const std::string folder = example.parent_path().lexically_relative(kSource + "/examples").generic_string();
        Read(Board(ReadText(example.string()), folder == "." ? "" : folder + "/"),
             Simulated(Lower(IniFileGetString("Cable", "Driver", "", 256, example.string()))));
    }

    const std::string demo = ReadText(kSource + "/examples/demo.fcd");
    const std::vector<std::string> drivers = Drivers();
    ASSERT_GE(drivers.size(), 4u) << "no driver list from an unknown Driver";
    for (const std::string& driver : drivers) {
        const bool gpio = driver.rfind("gpio", 0) == 0;
        // The GPIO drivers need their lines, the SVF writer its file, before they read further keys.
        std::string lines = "Driver=" + driver + "\n" + (gpio ? "Tck=11\nTms=25\nTdi=10\nTdo=9\nTrst=7\nSrst=8\n" : "");
        if (driver == "svf") lines += "File=" + scratch.File("export.svf") + "\n";
        Read(Board(WithKeys(demo, "Cable", lines)), Simulated(driver));
    }
    Read(Board(WithKeys(demo, "Flash", "Poll=toggle\nPollWrite=1\nProgram=buffer\nBufferSize=32\n")), true);
    Read(Board(demo + "\n[Serial]\nAddress=0x1FF00\nLength=4\nFormat=little\nCounter=" + scratch.File("serial.txt") +
               "\nStep=1\n"),
         false);

    const auto documented = DocumentedKeys();
    for (const char* section : {"chain", "flash", "cable", "simulator", "serial"}) {
        EXPECT_TRUE(Lookups().count(section)) << "no key of [" << section << "] was looked up";
        EXPECT_TRUE(documented.count(section)) << "bsrflash.fcd(5) lists no key of [" << section << "]";
    }
    // An indexed key (A7, D15, Member2) is documented by its first (A0, D0, Member0).
    const auto listed = [&documented](const std::string& section, const std::string& key) {
        const auto keys = documented.find(section);
        if (keys == documented.end()) return false;
        const std::string first = std::regex_replace(key, std::regex("[0-9]+$"), "0");
        return keys->second.count(key) != 0 || keys->second.count(first) != 0;
    };
    for (const auto& [section, keys] : Lookups())
        for (const std::string& key : keys)
            EXPECT_TRUE(listed(section, key)) << "[" << section << "] " << key
                                              << " is read but not documented in man/bsrflash.fcd.5";
    for (const auto& [section, keys] : documented) {
        const auto read = Lookups().find(section);
        for (const std::string& key : keys) {
            // A1, D1, Member1 stand for the keys after the first, which the boards need not have.
            if (std::isdigit(static_cast<unsigned char>(key.back())) && key.back() != '0') continue;
            EXPECT_TRUE(read != Lookups().end() && read->second.count(key))
                << "[" << section << "] " << key << " is documented in man/bsrflash.fcd.5 but no reader looks it up";
        }
    }
}

}  // namespace
