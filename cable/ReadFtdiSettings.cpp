#include "cable/ReadFtdiSettings.h"

#include <cctype>
#include <cstdint>

#include "cable/FtdiPresets.h"
#include "cable/MpsseOpcode.h"

namespace {

// Takes hex digits after an optional 0x; "0x1F" gives 1 * 16 + 15 = 31. The limit is tested after
// each digit, so the 64-bit sum cannot overflow however long the text is. A bare "0x" fails, since
// the prefix is skipped only when something follows it. On failure `value` is left alone.
bool ParseHex(const std::string& text, uint32_t limit, uint32_t& value) {
    size_t at = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) at = 2;
    if (at == text.size()) return false;
    uint64_t result = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                       : -1;
        if (digit < 0) return false;
        result = result * 16 + static_cast<uint64_t>(digit);
        if (result > limit) return false;
    }
    value = static_cast<uint32_t>(result);
    return true;
}

// Digits only, so a sign or a space fails. With limit 1000, "1001" is refused at its last digit.
bool ParseDecimal(const std::string& text, uint32_t limit, uint32_t& value) {
    if (text.empty()) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        result = result * 10 + static_cast<uint64_t>(c - '0');
        if (result > limit) return false;
    }
    value = static_cast<uint32_t>(result);
    return true;
}

// Compares without regard to case. Both texts must end together, so "fall" does not pass for
// "falling".
bool Same(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == '\0';
}

}  // namespace

int ReadFtdiSettings(const std::function<std::string(const char* key)>& value, FtdiSettings& settings,
                     std::string& message) {
    settings = FtdiSettings{};
    const std::string layout = value("Layout");
    if (!layout.empty()) {
        const FtdiLayout* preset = FindFtdiPreset(layout);
        if (preset == nullptr) {
            std::string names;
            for (const FtdiLayout& known : FtdiPresets()) names += (names.empty() ? "" : ", ") + known.name;
            message = "Unknown Cable Layout !\nCable layouts: " + names;
            return 1;
        }
        settings.layout = *preset;
        settings.vid = preset->vid;
        settings.pid = preset->pid;
        settings.channel = preset->channel;
    }
    uint32_t number = 0;
    const std::string vid = value("Vid");
    if (!vid.empty()) {
        if (!ParseHex(vid, 0xFFFF, number)) {
            message = "Bad Cable Vid";
            return 1;
        }
        settings.vid = static_cast<uint16_t>(number);
    }
    const std::string pid = value("Pid");
    if (!pid.empty()) {
        if (!ParseHex(pid, 0xFFFF, number)) {
            message = "Bad Cable Pid";
            return 1;
        }
        settings.pid = static_cast<uint16_t>(number);
    }
    settings.serial = value("Serial");
    settings.description = value("Description");
    const std::string index = value("Index");
    if (!index.empty()) {
        if (!ParseDecimal(index, 1000, number)) {
            message = "Bad Cable Index";
            return 1;
        }
        settings.index = number;
    }
    const std::string channel = value("Interface");
    if (!channel.empty()) {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(channel[0])));
        if (channel.size() != 1 || letter < 'A' || letter > 'D') {
            message = "Bad Cable Interface";
            return 1;
        }
        settings.channel = letter;
    }
    const std::string frequency = value("Frequency");
    if (!frequency.empty()) {
        if (!ParseDecimal(frequency, 4000000000u, number) || number == 0) {
            message = "Bad Cable Frequency";
            return 1;
        }
        settings.frequencyHz = number;
    }
    const std::string edge = value("SampleEdge");
    if (!edge.empty()) {
        if (!Same(edge, "rising") && !Same(edge, "falling")) {
            message = "Bad Cable SampleEdge";
            return 1;
        }
        settings.sampleFalling = Same(edge, "falling");
    }
    const std::string init = value("LayoutInit");
    if (!init.empty()) {
        uint16_t initValue = 0, initDirection = 0;
        if (!ParseFtdiInit(init, initValue, initDirection)) {
            message = "Bad Cable LayoutInit";
            return 1;
        }
        settings.layout.initValue = initValue;
        settings.layout.initDirection = initDirection;
    }
    // A reset line on TCK, TDI, TDO or TMS would fight the JTAG lines: refused.
    const auto onJtagPins = [](const FtdiSignal& signal) {
        return ((signal.data | signal.oe | signal.noe) &
                (mpsse::kPinTck | mpsse::kPinTdi | mpsse::kPinTdo | mpsse::kPinTms)) != 0;
    };
    const std::string trst = value("Trst");
    if (!trst.empty() && (!ParseFtdiSignal(trst, settings.layout.trst) || onJtagPins(settings.layout.trst))) {
        message = "Bad Cable Trst";
        return 1;
    }
    const std::string srst = value("Srst");
    if (!srst.empty() && (!ParseFtdiSignal(srst, settings.layout.srst) || onJtagPins(settings.layout.srst))) {
        message = "Bad Cable Srst";
        return 1;
    }
    return 0;
}
