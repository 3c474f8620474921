/*
 * Reaches the parallel port registers through functions looked up at run time in the inpout DLL.
 * Opening checks the port range, loads the DLL, finds its two access functions and asks whether
 * its driver runs; only then are the handle and pointers stored in the object. Reads and writes
 * take those stored pointers as the sign that the port is open, and closing clears them together
 * with the handle.
 */
#include "platform/InpoutIo.h"

#include <windows.h>


#include "platform/CablePortAddress.h"
#include "platform/PortRange.h"

namespace {
// The DLL's exports (__stdcall in a 32-bit program; one convention in a 64-bit one).
using Out32Function = void(__stdcall*)(short, short);
using Inp32Function = short(__stdcall*)(short);
using DriverOpenFunction = int(__stdcall*)();

// The system's text for an error number, on one line.
std::string ErrorText(DWORD error) {
    char text[256] = {};
    // Inserts are ignored because a system text may hold placeholders such as %1, for which no
    // arguments are passed here.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  error, 0, text, sizeof text, nullptr);
    // System texts usually end in a full stop and a line break, which would split the message this
    // text is placed in.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        text[--length] = '\0';
    std::string result = "error " + std::to_string(error);
    if (length > 0) result += ": " + std::string(text, length);
    return result;
}

const std::string kInstall =
    "install the inpout driver: put " + std::string(InpoutIo::LibraryName()) +
    " from the InpOut32 package beside bsrflash.exe and run bsrflash once as administrator";
}  // namespace

const char* InpoutIo::LibraryName() {
#ifdef _WIN64
    return "inpoutx64.dll";
#else
    return "inpout32.dll";
#endif
}

InpoutIo::InpoutIo(uint16_t portBase) : base(portBase) {}

// The qualified name states that this class's own Close runs, as virtual dispatch in a destructor
// goes no further down than this class.
InpoutIo::~InpoutIo() { InpoutIo::Close(); }

int InpoutIo::Open(std::string& reason) {
    // A second Open first gives back the module of the earlier one, so each load is matched by one
    // FreeLibrary.
    Close();
    // Never a port outside the I/O space or one of the system board's own.
    reason = PortRangeProblem(base, kPortCount);
    if (!reason.empty()) return 1;
    const std::string name = LibraryName();
    HMODULE module = LoadLibraryA(name.c_str());
    if (module == nullptr) {
        reason = "cannot load " + name + " (" + ErrorText(GetLastError()) + "); " + kInstall;
        return 1;
    }
    // GetProcAddress gives a generic function pointer; the exports have these signatures.
    auto out = reinterpret_cast<Out32Function>(reinterpret_cast<void*>(GetProcAddress(module, "Out32")));
    auto inp = reinterpret_cast<Inp32Function>(reinterpret_cast<void*>(GetProcAddress(module, "Inp32")));
    if (out == nullptr || inp == nullptr) {
        FreeLibrary(module);
        reason = name + " has no Out32/Inp32: it is not the inpout driver DLL; " + kInstall;
        return 1;
    }
    auto driverOpen = reinterpret_cast<DriverOpenFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "IsInpOutDriverOpen")));
    // The query is optional: a DLL that lacks this export is accepted without the check.
    if (driverOpen != nullptr && driverOpen() == 0) {
        FreeLibrary(module);
        reason = "the inpout driver behind " + name +
                 " is not running; run bsrflash once as administrator so that " + name +
                 " can install it";
        return 1;
    }
    library = module;
    out32 = reinterpret_cast<void*>(out);
    inp32 = reinterpret_cast<void*>(inp);
    return 0;
}

void InpoutIo::Close() {
    if (library == nullptr) return;
    FreeLibrary(static_cast<HMODULE>(library));
    library = nullptr;
    out32 = nullptr;
    inp32 = nullptr;
}

void InpoutIo::Write(uint16_t address, uint8_t value) {
    const int offset = CablePortOffset(address);
    // A write is dropped without a report when the port is closed, the address has no offset, or
    // it is the status register.
    if (out32 == nullptr || offset < 0 || offset == kPortStatusOffset) return;
    // The cast to short keeps the 16 address bits: base 0x378 with offset 2 passes 0x37A.
    reinterpret_cast<Out32Function>(out32)(static_cast<short>(base + offset), static_cast<short>(value));
}

uint8_t InpoutIo::Read(uint16_t address) {
    const int offset = CablePortOffset(address);
    // A closed port or an address without an offset reads as 0, which the caller cannot tell from
    // a register holding 0.
    if (inp32 == nullptr || offset < 0) return 0;
    return static_cast<uint8_t>(reinterpret_cast<Inp32Function>(inp32)(static_cast<short>(base + offset)) & 0xFF);
}
