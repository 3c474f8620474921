#include "setup/ReadFcdFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/Console.h"
#include "cable/ReadFtdiSettings.h"
#include "cable/ReadGpioSettings.h"
#include "cable/ReadUsbProbeSettings.h"
#include "chain/ReadChainLayout.h"
#include "platform/FindBeside.h"
#include "platform/Ini.h"
#include "platform/InputFile.h"
#include "setup/ReadProgramSettings.h"
#include "base/Text.h"

namespace {

// The key of address or data line k, formed as "A%d" / "D%d".
std::string LineKey(char letter, int k) {
    char key[16];
    std::snprintf(key, sizeof key, "%c%d", letter, k);
    return key;
}

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses one number at text[pos], blanks before it skipped: hexadecimal with an optional 0x
// (saturating at 0xFFFFFFFF), or signed decimal (saturating at the 32-bit limits). Advances pos
// past the number; returns false when no digit is there.
bool ParseNumber(std::string_view text, size_t& pos, bool hex, int64_t& value) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    int64_t result = 0;
    size_t digits = 0;
    if (hex) {
        if (pos + 2 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
            HexDigit(text[pos + 2]) >= 0)
            pos += 2;
        for (; pos < text.size() && HexDigit(text[pos]) >= 0; ++pos, ++digits) {
            result = result * 16 + HexDigit(text[pos]);
            if (result > INT64_C(0xFFFFFFFF)) result = INT64_C(0xFFFFFFFF);
        }
    } else {
        bool negative = false;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
            result = result * 10 + (text[pos] - '0');
            if (result > INT64_C(0x80000000)) result = INT64_C(0x80000000);
        }
        if (negative) result = -result;
        if (result > INT32_MAX) result = INT32_MAX;
    }
    value = result;
    return digits > 0;
}

// Reads up to `maxItems` numbers separated by commas: hexadecimal, except every second one when
// `oddDecimal` is set. Stops at the first item that is not a number or separator that is not a
// comma, and returns the numbers read before that point.
std::vector<int64_t> ParseList(std::string_view text, size_t maxItems, bool oddDecimal) {
    std::vector<int64_t> values;
    size_t pos = 0;
    while (values.size() < maxItems) {
        int64_t value = 0;
        bool hex = !(oddDecimal && values.size() % 2 == 1);
        if (!ParseNumber(text, pos, hex, value)) break;
        values.push_back(value);
        if (pos >= text.size() || text[pos] != ',') break;
        ++pos;
    }
    return values;
}

// More pairs than a table holds: the file asks for a sequence the tool cannot send, so it is
// refused naming the key (`what` names the table in the message). Returns 0, or 1 after it.
int CheckPairCount(const std::vector<int64_t>& values, size_t maxPairs, const std::string& what,
                   const std::string& key) {
    if (values.size() <= 2 * maxPairs) return 0;
    PrintMessage("Too Many " + what + " ! - " + key + " holds more than " + std::to_string(maxPairs) +
                     " pairs\n",
                 0);
    return 1;
}

// Fills a command table from "address,data,..." in file order; cycles not given keep 0. Returns
// 0, or 1 (after the message) when the value holds more cycles than the table.
int ParseCycles(const std::string& text, const std::string& key, std::array<uint32_t, FlashConfig::kMaxCycles>& addr,
                std::array<uint32_t, FlashConfig::kMaxCycles>& data) {
    std::vector<int64_t> values = ParseList(text, 2 * FlashConfig::kMaxCycles + 1, false);
    if (CheckPairCount(values, FlashConfig::kMaxCycles, "Flash Command Cycles", key) != 0) return 1;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i % 2 == 0)
            addr[i / 2] = static_cast<uint32_t>(values[i]);
        else
            data[i / 2] = static_cast<uint32_t>(values[i]);
    }
    return 0;
}

// The number of cycles in use: the index of the first cycle whose address and data are both 0,
// or the table size when there is none.
int32_t CyclesInUse(const std::array<uint32_t, FlashConfig::kMaxCycles>& addr,
                    const std::array<uint32_t, FlashConfig::kMaxCycles>& data) {
    for (int n = 0; n < FlashConfig::kMaxCycles; ++n)
        if (addr[n] == 0 && data[n] == 0) return n;
    return FlashConfig::kMaxCycles;
}

// The first whitespace-delimited word of a value, at most 63 characters.
std::string FirstWord(const std::string& text) {
    size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin])) ++begin;
    size_t end = begin;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    return text.substr(begin, std::min<size_t>(end - begin, FlashConfig::kNameCapacity - 1));
}

// A whole value as an unsigned number: 0x and hexadecimal digits, or decimal digits only.
bool ParseWholeUnsigned(const std::string& text, bool allowHex, uint32_t limit, uint32_t& value) {
    std::string_view digits = text;
    int base = 10;
    if (allowHex && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty()) return false;
    uint64_t result = 0;
    for (char c : digits) {
        int digit = base == 16 ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return false;
        result = result * base + static_cast<uint64_t>(digit);
        if (result > limit) return false;
    }
    value = static_cast<uint32_t>(result);
    return true;
}

// The optional section "Cable": which port back end the cable uses. Absent keys keep defaults.
// Its values may end in a "; comment".
std::string GetCableValue(const char* key, const std::string& path) {
    return StripComment(IniGetString("Cable", key, "", FlashConfig::kPathCapacity, path));
}

// The svf driver's keys: File (required; a name ending in .xsvf asks for XSVF), Frequency (Hz),
// WordWait and BufferWait (microseconds). 0, or 1 after the message naming the key.
int ReadSvfKeys(const std::string& path, SvfSettings& svf) {
    svf.path = GetCableValue("File", path);
    if (svf.path.empty()) {
        PrintMessage("Cable key File is missing: Driver=svf writes the SVF file it names !\n", 0);
        return 1;
    }
    const std::string extension = std::filesystem::path(svf.path).extension().string();
    svf.format = EqualNoCase(extension, ".xsvf") ? VectorFormat::Xsvf : VectorFormat::Svf;
    struct Key {
        const char* name;
        uint32_t limit;
        bool zeroAllowed;
    };
    const auto read = [&path](const Key& key, uint32_t& target) {
        const std::string text = GetCableValue(key.name, path);
        if (text.empty()) return true;
        uint32_t value = 0;
        if (!ParseWholeUnsigned(text, false, key.limit, value) || (value == 0 && !key.zeroAllowed)) {
            PrintMessage(std::string("Bad Cable ") + key.name + " !\n", 0);
            return false;
        }
        target = value;
        return true;
    };
    uint32_t word = static_cast<uint32_t>(svf.wordWaitUs);
    uint32_t buffer = static_cast<uint32_t>(svf.bufferWaitUs);
    if (!read({"Frequency", 1000000000, false}, svf.frequencyHz) ||
        !read({"WordWait", SvfSettings::kMaxWaitUs, true}, word) ||
        !read({"BufferWait", SvfSettings::kMaxWaitUs, true}, buffer))
        return 1;
    svf.wordWaitUs = static_cast<int32_t>(word);
    svf.bufferWaitUs = static_cast<int32_t>(buffer);
    return 0;
}

int ReadCableSection(const std::string& path, CableConfig& cable) {
    cable = CableConfig{};
    cable.fcdPath = path;

    std::string driver = GetCableValue("Driver", path);
    if (!driver.empty()) {
        static constexpr struct {
            const char* name;
            CableDriver driver;
        } kDrivers[] = {{"parport", CableDriver::Parport},
                        {"ppdev", CableDriver::Ppdev},
                        {"remote", CableDriver::Remote},
                        {"sim", CableDriver::Sim},
                        {"ftdi", CableDriver::Ftdi},
                        {"ftdi-sim", CableDriver::FtdiSim},
                        {"xvc", CableDriver::Xvc},
                        {"xvc-sim", CableDriver::XvcSim},
                        {"gpio", CableDriver::Gpio},
                        {"gpio-sim", CableDriver::GpioSim},
                        {"jlink", CableDriver::Jlink},
                        {"jlink-sim", CableDriver::JlinkSim},
                        {"cmsis-dap", CableDriver::CmsisDap},
                        {"cmsis-dap-sim", CableDriver::CmsisDapSim},
                        {"svf", CableDriver::Svf}};
        bool known = false;
        for (const auto& entry : kDrivers) {
            if (EqualNoCase(driver, entry.name)) {
                cable.driver = entry.driver;
                known = true;
            }
        }
        if (!known) {
            std::string names;
            for (const auto& entry : kDrivers) names += std::string(names.empty() ? "" : ", ") + entry.name;
            PrintMessage("Unknown Cable Driver !\nCable drivers: " + names + "\n", 0);
            return 1;
        }
    }

    std::string address = GetCableValue("Address", path);
    if (!address.empty()) {
        // The port spans three registers from its base, all within the 16-bit I/O space.
        uint32_t value = 0;
        if (!ParseWholeUnsigned(address, true, 0xFFFD, value)) {
            PrintMessage("Bad Cable Address !\n", 0);
            return 1;
        }
        cable.address = static_cast<uint16_t>(value);
    }

    std::string device = GetCableValue("Device", path);
    if (!device.empty()) cable.device = device;
    std::string host = GetCableValue("Host", path);
    if (!host.empty()) cable.host = host;

    std::string port = GetCableValue("Port", path);
    if (!port.empty()) {
        uint32_t value = 0;
        if (!ParseWholeUnsigned(port, false, 65535, value) || value == 0) {
            PrintMessage("Bad Cable Port !\n", 0);
            return 1;
        }
        cable.port = static_cast<int>(value);
    }

    // The XVC cable's keys: Host and Port as above (Port 2542 when absent), Frequency.
    if (cable.driver == CableDriver::Xvc || cable.driver == CableDriver::XvcSim) {
        cable.xvc.host = cable.host;
        cable.xvc.port = port.empty() ? XvcSettings::kDefaultPort : cable.port;
        const std::string frequency = GetCableValue("Frequency", path);
        if (!frequency.empty()) {
            uint32_t value = 0;
            if (!ParseWholeUnsigned(frequency, false, 1000000000, value) || value == 0) {
                PrintMessage("Bad Cable Frequency !\n", 0);
                return 1;
            }
            cable.xvc.frequencyHz = value;
        }
    }

    if (cable.driver == CableDriver::Gpio || cable.driver == CableDriver::GpioSim) {
        std::string message;
        const auto value = [&path](const char* key) { return GetCableValue(key, path); };
        if (ReadGpioSettings(value, cable.gpio, message) != 0) {
            PrintMessage(message + " !\n", 0);
            return 1;
        }
    }

    // The FTDI cable's keys count only for its drivers, so other files read as they always did.
    if (cable.driver == CableDriver::Ftdi || cable.driver == CableDriver::FtdiSim) {
        std::string message;
        const auto value = [&path](const char* key) { return GetCableValue(key, path); };
        if (ReadFtdiSettings(value, cable.ftdi, message) != 0) {
            PrintMessage(message + " !\n", 0);
            return 1;
        }
    }
    if (cable.driver == CableDriver::Svf && ReadSvfKeys(path, cable.svf) != 0) return 1;
    // A debug probe's keys, likewise; a CMSIS-DAP probe is also chosen by its IDs.
    const bool jlink = cable.driver == CableDriver::Jlink || cable.driver == CableDriver::JlinkSim;
    const bool dap = cable.driver == CableDriver::CmsisDap || cable.driver == CableDriver::CmsisDapSim;
    if (jlink || dap) {
        std::string message;
        const auto value = [&path](const char* key) { return GetCableValue(key, path); };
        if (ReadUsbProbeSettings(value, dap, jlink, cable.probe, message) != 0) {
            PrintMessage(message + " !\n", 0);
            return 1;
        }
    }
    return 0;
}

// " - <path>: <reason>" when the file cannot be opened for reading (missing, a directory, no
// permission) or is no FCD file the reader takes (a FIFO or device, above kMaxFcdBytes), else
// nothing.
// [Flash] of a serial flash (Type=spi): its pins, Block and Quad; the parallel flash's keys
// are refused by name. Returns 0, or 1 after the message.
int ReadSpiFlash(const std::string& path, FlashConfig& config) {
    config.spi = true;
    SpiFlashSettings& spi = config.spiFlash;
    for (const char* key : {"AddrWidth", "DataWidth", "WriteCmd", "EraseCmd", "RD", "WR"}) {
        if (!Trim(IniGetString("Flash", key, "", FlashConfig::kPathCapacity, path)).empty()) {
            PrintMessage(std::string("Key Not For A Serial Flash ! - ") + key +
                             ": Type=spi takes SCK, MOSI, MISO, CS, WP, HOLD, Block and Quad\n",
                         0);
            return 1;
        }
    }
    const std::string value = IniGetString("Flash", "Block", "", FlashConfig::kPathCapacity, path);
    if (value.empty()) {
        PrintMessage("NO Flash Block", 0);
        return 1;
    }
    std::vector<int64_t> blocks = ParseList(value, 2 * FlashConfig::kFileBlocks + 1, true);
    if (CheckPairCount(blocks, FlashConfig::kFileBlocks, "Flash Blocks", "Block") != 0) return 1;
    spi.blocks.clear();
    for (size_t i = 0; i + 1 < blocks.size(); i += 2) {
        const EraseBlock block{static_cast<int32_t>(blocks[i + 1]), static_cast<uint32_t>(blocks[i])};
        if (block.count <= 0 || block.size == 0) break;
        if (block.size % 4096 != 0) {
            PrintMessage("Bad Flash Block ! - Block=" + value + ": a serial flash's blocks are whole 4 KiB sectors "
                         "(sizes in hex, a multiple of 1000)\n",
                         0);
            return 1;
        }
        spi.blocks.push_back(block);
    }
    const uint64_t bytes = spi.LayoutBytes();
    if (bytes == 0 || bytes >= (UINT64_C(1) << 31)) {
        PrintMessage("Flash Map ERROR\n", 0);
        return 1;
    }
    struct PinKey {
        const char* key;
        std::string* name;
        bool required;
    } keys[] = {{"SCK", &spi.pins.sck, true},  {"MOSI", &spi.pins.mosi, true}, {"MISO", &spi.pins.miso, true},
                {"CS", &spi.pins.cs, true},    {"WP", &spi.pins.wp, false},    {"HOLD", &spi.pins.hold, false}};
    for (const PinKey& pin : keys) {
        *pin.name = Trim(IniGetString("Flash", pin.key, "", FlashConfig::kNameCapacity, path));
        if (pin.name->empty() && pin.required) {
            PrintMessage(std::string("NO Flash ") + pin.key + " Map ! - " + pin.key + ": the serial flash's " + pin.key +
                             " line needs a device pin\n",
                         0);
            return 1;
        }
    }
    const std::string quad = Trim(IniGetString("Flash", "Quad", "", FlashConfig::kPathCapacity, path));
    if (!quad.empty() && quad != "0" && quad != "1") {
        PrintMessage("Bad Flash Quad ! - Quad=" + quad + ": 0 or 1\n", 0);
        return 1;
    }
    spi.quad = quad == "1";
    config.dataWidth = 1;
    return 0;
}

std::string FileProblem(const std::string& path) {
    const std::string problem = InputFileProblem(path, kMaxFcdBytes);
    if (!problem.empty()) return " - " + path + ": " + problem;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return " - " + path + ": " + std::strerror(EISDIR);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return " - " + path + ": " + std::strerror(errno);
    std::fclose(file);
    return {};
}

}  // namespace

int ReadFcdFile(const std::string& path, FlashConfig& config) {
    const int result = ReadFcdChain(path, config);
    return result != 0 ? result : ReadFcdRest(path, config);
}

int ReadFcdChain(const std::string& path, FlashConfig& config) {
    PrintMessage("\n[Setup FCD File]\n", 0);
    // Every key is looked up in the file: one that never ends (a FIFO, a device) or is far
    // larger than any FCD file is refused before the first lookup.
    if (!InputFileProblem(path, kMaxFcdBytes).empty()) {
        PrintMessage("No BSDL in FCD !" + FileProblem(path) + "\n", 0);
        return 1;
    }

    config.bsdlPath = IniGetString("Chain", "Device", "", FlashConfig::kPathCapacity + 1, path);
    if (config.bsdlPath.empty()) {
        PrintMessage("No BSDL in FCD !" + FileProblem(path) + "\n", 0);
        return 1;
    }
    // A path cut to the limit could name another file that exists: too long is refused.
    if (config.bsdlPath.size() >= static_cast<size_t>(FlashConfig::kPathCapacity)) {
        PrintMessage("BSDL Path TOO Long ! - Device: more than " + std::to_string(FlashConfig::kPathCapacity - 1) +
                         " characters\n",
                     0);
        return 1;
    }
    // A relative path not found from the working folder may be relative to the FCD file.
    config.bsdlPath = FindBeside(config.bsdlPath, path);
    // The other devices on the chain; a file without their keys is the target alone.
    std::string chainReason;
    const auto chainValue = [&path](const std::string& key) {
        return IniGetString("Chain", key, "", FlashConfig::kPathCapacity, path);
    };
    if (ReadChainLayout("Chain", IniGetKeys("Chain", path), chainValue, config.chainLayout,
                        chainReason) != 0) {
        PrintMessage(chainReason + " !\n", 0);
        return 1;
    }
    for (ChainMemberEntry& member : config.chainLayout.members)
        if (!member.bsdlPath.empty()) member.bsdlPath = FindBeside(member.bsdlPath, path);
    return 0;
}

int ReadFcdRest(const std::string& path, FlashConfig& config) {
    const std::string type = Trim(IniGetString("Flash", "Type", "", FlashConfig::kPathCapacity, path));
    if (EqualNoCase(type, "spi")) {
        if (ReadSpiFlash(path, config) != 0) return 1;
        config.resetCtrl = IniGetInt("Flash", "ResetCtrl", 0, path);
        return ReadCableSection(path, config.cable);
    }
    if (!type.empty() && !EqualNoCase(type, "parallel")) {
        PrintMessage("Bad Flash Type ! - Type=" + type + ": parallel or spi\n", 0);
        return 1;
    }

    // Widths the flash operations can serve: 1 to 4 data bytes, at least one address line, and a
    // flash size below 2^31 bytes so that every byte address fits a signed 32-bit value.
    config.addrWidth = IniGetInt("Flash", "AddrWidth", 0, path);
    config.dataWidth = IniGetInt("Flash", "DataWidth", 0, path);
    bool usable = config.dataWidth >= 1 && config.dataWidth <= 4 && config.addrWidth >= 1 &&
                  config.addrWidth <= 30 &&
                  (static_cast<uint64_t>(config.dataWidth) << config.addrWidth) <
                      (UINT64_C(1) << 31);
    if (!usable) {
        PrintMessage("Flash Map ERROR\n", 0);
        return 1;
    }

    config.eraseAddr.fill(0);
    config.eraseData.fill(0);
    config.writeAddr.fill(0);
    config.writeData.fill(0);
    config.eraseCycleCount = 0;
    config.writeCycleCount = 0;

    std::string value = IniGetString("Flash", "WriteCmd", "", FlashConfig::kPathCapacity, path);
    if (value.empty()) {
        PrintMessage("NO Flash Write Command\n", 0);
        return 1;
    }
    if (ParseCycles(value, "WriteCmd", config.writeAddr, config.writeData) != 0) return 1;

    value = IniGetString("Flash", "EraseCmd", "", FlashConfig::kPathCapacity, path);
    if (value.empty()) {
        PrintMessage("NO Flash Erase Command", 0);
        return 1;
    }
    if (ParseCycles(value, "EraseCmd", config.eraseAddr, config.eraseData) != 0) return 1;

    config.writeCycleCount = CyclesInUse(config.writeAddr, config.writeData);
    config.eraseCycleCount = CyclesInUse(config.eraseAddr, config.eraseData);

    config.readAddr.fill(0);
    config.readData.fill(0);
    value = IniGetString("Flash", "ReadCmd", "", FlashConfig::kPathCapacity, path);
    if (!value.empty() && ParseCycles(value, "ReadCmd", config.readAddr, config.readData) != 0) return 1;
    config.readCycleCount = CyclesInUse(config.readAddr, config.readData);

    // A pause length: a negative one cannot be honoured, so it is refused; so is one longer than
    // any flash needs (a typo would wait for days at every block).
    config.eraseDelay = 0;
    value = IniGetString("Flash", "EraseDelay", "", FlashConfig::kPathCapacity, path);
    if (!value.empty()) {
        size_t pos = 0;
        int64_t delay = 0;
        if (ParseNumber(value, pos, false, delay)) config.eraseDelay = static_cast<int32_t>(delay);
        if (config.eraseDelay < 0) {
            PrintMessage("Negative Flash Erase Delay !\n", 0);
            return 1;
        }
        if (delay > FlashConfig::kMaxEraseDelayMs) {
            PrintMessage("Too Long Flash Erase Delay ! - EraseDelay=" + value + ": at most " +
                             std::to_string(FlashConfig::kMaxEraseDelayMs) + " ms (10 minutes)\n",
                         0);
            return 1;
        }
    }

    // Microseconds after each programmed word's last cycle: a whole number up to one second.
    config.writeDelayUs = 0;
    value = StripComment(IniGetString("Flash", "WriteDelay", "", FlashConfig::kPathCapacity, path));
    if (!value.empty()) {
        uint32_t delay = 0;
        if (!ParseWholeUnsigned(value, false, 1000000, delay)) {
            PrintMessage(value[0] == '-' ? "Negative Flash Write Delay !\n" : "Bad Flash Write Delay !\n", 0);
            return 1;
        }
        config.writeDelayUs = static_cast<int32_t>(delay);
    }

    for (EraseBlock& block : config.eraseBlocks) block.count = 0;
    value = IniGetString("Flash", "Block", "", FlashConfig::kPathCapacity, path);
    if (value.empty()) {
        PrintMessage("NO Flash Block", 0);
        return 1;
    }
    std::vector<int64_t> blocks = ParseList(value, 2 * FlashConfig::kFileBlocks + 1, true);
    if (CheckPairCount(blocks, FlashConfig::kFileBlocks, "Flash Blocks", "Block") != 0) return 1;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i % 2 == 0)
            config.eraseBlocks[i / 2].size = static_cast<uint32_t>(blocks[i]);
        else
            config.eraseBlocks[i / 2].count = static_cast<int32_t>(blocks[i]);
    }

    for (int k = 0; k < config.addrWidth; ++k) {
        value = IniGetString("Flash", LineKey('A', k), "", FlashConfig::kPathCapacity, path);
        if (value.empty()) {
            PrintMessage("Miss Flash Address Map", 0);
            return 1;
        }
        config.addrPinNames[k] = FirstWord(value);
    }
    for (int k = 0; k < 8 * config.dataWidth; ++k) {
        value = IniGetString("Flash", LineKey('D', k), "", FlashConfig::kPathCapacity, path);
        if (value.empty()) {
            PrintMessage("Miss Flash Data Map", 0);
            return 1;
        }
        config.dataPinNames[k] = FirstWord(value);
    }

    config.rdName = IniGetString("Flash", "RD", "", FlashConfig::kNameCapacity, path);
    if (config.rdName.empty()) {
        PrintMessage("NO Flash RD Map", 0);
        return 1;
    }
    config.wrName = IniGetString("Flash", "WR", "", FlashConfig::kNameCapacity, path);
    if (config.wrName.empty()) {
        PrintMessage("NO Flash WR Map", 0);
        return 1;
    }
    config.csName = IniGetString("Flash", "CS", "", FlashConfig::kNameCapacity, path);
    if (config.csName.empty()) {
        PrintMessage("NO Flash CS Map", 0);
        return 1;
    }

    config.resetCtrl = IniGetInt("Flash", "ResetCtrl", 0, path);
    if (ReadProgramSettings(path, config.dataWidth, config.programming) != 0) return 1;
    if (ReadCableSection(path, config.cable) != 0) return 1;
    config.programming.blindWordUs = config.cable.svf.wordWaitUs;
    config.programming.blindBufferUs = config.cable.svf.bufferWaitUs;
    return 0;
}
