#include "cable/XsvfEncoder.h"

#include <algorithm>

namespace {

bool Bit(const std::vector<uint8_t>& bits, int i) {
    const auto byte = static_cast<size_t>(i / 8);
    return byte < bits.size() && ((bits[byte] >> (i % 8)) & 1) != 0;
}

constexpr uint8_t kStateReset = 0;
constexpr uint8_t kStateIdle = 1;
constexpr int kMaxShortIr = 255;  // XSIR's one length byte

}  // namespace

XsvfEncoder::XsvfEncoder() = default;

std::string XsvfEncoder::Vector(const std::vector<uint8_t>& bits, int count) {
    const int bytes = (count + 7) / 8;
    std::string out(static_cast<size_t>(bytes), '\0');
    for (int i = 0; i < count; ++i)
        if (Bit(bits, i)) out[static_cast<size_t>(bytes - 1 - i / 8)] |= static_cast<char>(1u << (i % 8));
    return out;
}

void XsvfEncoder::Put32(uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) body += static_cast<char>((value >> shift) & 0xFF);
}

void XsvfEncoder::EmitPending() {
    if (!pending) return;
    pending = false;
    const int64_t wait = std::min<int64_t>(scan.waitUs, UINT32_MAX);
    if (wait != runTestUs) {
        body += static_cast<char>(kXRunTest);
        Put32(static_cast<uint32_t>(wait));
        runTestUs = wait;
    }
    if (scan.ir) {
        if (scan.count <= kMaxShortIr) {
            body += static_cast<char>(kXSir);
            body += static_cast<char>(scan.count);
        } else {
            body += static_cast<char>(kXSir2);
            body += static_cast<char>((scan.count >> 8) & 0xFF);
            body += static_cast<char>(scan.count & 0xFF);
        }
        body += Vector(scan.tdi, scan.count);
        return;
    }
    if (scan.count != sdrSize) {
        body += static_cast<char>(kXSdrSize);
        Put32(static_cast<uint32_t>(scan.count));
        sdrSize = scan.count;
        maskSet = false;  // a mask of the old length means nothing now
    }
    // An unchecked scan goes under a zero mask, XSDR comparing nothing.
    std::vector<uint8_t> mask = scan.checked ? scan.mask : std::vector<uint8_t>((static_cast<size_t>(scan.count) + 7) / 8, 0);
    mask.resize((static_cast<size_t>(scan.count) + 7) / 8, 0);
    if (scan.count % 8 != 0) mask.back() &= static_cast<uint8_t>((1u << (scan.count % 8)) - 1u);
    if (!maskSet || mask != tdoMask) {
        body += static_cast<char>(kXTdoMask);
        body += Vector(mask, scan.count);
        tdoMask = mask;
        maskSet = true;
    }
    if (scan.checked) {
        body += static_cast<char>(kXSdrTdo);
        body += Vector(scan.tdi, scan.count);
        body += Vector(scan.expected, scan.count);
    } else {
        body += static_cast<char>(kXSdr);
        body += Vector(scan.tdi, scan.count);
    }
}

void XsvfEncoder::Reset() {
    EmitPending();
    body += static_cast<char>(kXState);
    body += static_cast<char>(kStateReset);
}

void XsvfEncoder::Scan(bool ir, int count, const std::vector<uint8_t>& tdi, const std::vector<uint8_t>* expected,
                       const std::vector<uint8_t>* mask) {
    EmitPending();
    scan.ir = ir;
    scan.count = count;
    scan.tdi = tdi;
    // XSIR checks nothing: an instruction scan's capture is never compared.
    scan.checked = !ir && expected != nullptr && mask != nullptr;
    if (scan.checked) {
        scan.expected = *expected;
        scan.mask = *mask;
    }
    scan.waitUs = 0;
    pending = true;
}

void XsvfEncoder::Wait(int64_t, int64_t microseconds) {
    if (pending) scan.waitUs += microseconds;
}

std::string XsvfEncoder::Finish(const std::vector<std::string>& header) {
    EmitPending();
    std::string out;
    for (const std::string& line : header) {
        out += static_cast<char>(kXComment);
        out += line;
        out += '\0';
    }
    out += static_cast<char>(kXRepeat);
    out += '\0';
    out += static_cast<char>(kXEndIr);
    out += static_cast<char>(0);  // Run-Test/Idle
    out += static_cast<char>(kXEndDr);
    out += static_cast<char>(0);
    out += static_cast<char>(kXState);
    out += static_cast<char>(kStateReset);
    out += static_cast<char>(kXState);
    out += static_cast<char>(kStateIdle);
    out += body;
    out += static_cast<char>(kXComplete);
    return out;
}
