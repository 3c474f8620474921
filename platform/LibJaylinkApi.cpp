/*
 * Forwards the JaylinkApi calls to libjaylink through one context, the device list of the latest
 * scan and at most one open handle. The order is Init, Scan, Open with an index into that scan's
 * result, then the calls on the device, which return kErrArg while no handle is open. Scan also
 * joins what libjaylink finds with the system's USB list, which supplies each probe's node and
 * access right. Without libjaylink the factory returns null.
 */
#include "platform/LibJaylinkApi.h"

#include <cstdio>

#include "platform/HostClock.h"
#include "platform/ListUsbDevices.h"

#ifdef BSRFLASH_HAVE_LIBJAYLINK
#include <libjaylink/libjaylink.h>
#endif

namespace {

#ifdef BSRFLASH_HAVE_LIBJAYLINK
// SEGGER's vendor ID: the J-Links the system lists, for their nodes and access rights.
constexpr uint16_t kSeggerVid = 0x1366;

class LibJaylink : public JaylinkApi {
public:
    ~LibJaylink() override { Exit(); }
    int Init() override {
        // A repeated Init keeps the context, because the device list and the open handle depend on
        // it.
        if (context != nullptr) return 0;
        return jaylink_init(&context);
    }
    void Exit() override {
        // Torn down from the dependent to the owner: handle, device list, context. Each step skips
        // what is already gone, so Exit can run at any point and more than once.
        Close();
        FreeDevices();
        if (context != nullptr) jaylink_exit(context);
        context = nullptr;
    }
    int Scan(std::vector<JaylinkDeviceInfo>& found) override {
        found.clear();
        if (context == nullptr) return kErrArg;
        // The old list goes before the new scan, so earlier indexes lose their meaning. If the
        // scan then fails, the list is null and Open refuses every index.
        FreeDevices();
        int result = jaylink_discovery_scan(context, JAYLINK_HIF_USB);
        if (result != JAYLINK_OK) return result;
        size_t count = 0;
        result = jaylink_get_devices(context, &devices, &count);
        if (result != JAYLINK_OK) {
            devices = nullptr;
            return result;
        }
        const std::vector<FtdiDeviceInfo> system = ListUsbDevices();
        for (size_t i = 0; i < count; ++i) {
            JaylinkDeviceInfo info;
            uint32_t serial = 0;
            // When the serial cannot be read, it stays 0, the value that stands for none.
            if (jaylink_device_get_serial_number(devices[i], &serial) == JAYLINK_OK) info.serial = serial;
            char name[JAYLINK_PRODUCT_NAME_MAX_LENGTH] = {};
            if (jaylink_device_get_product_name(devices[i], name) == JAYLINK_OK) info.product = name;
            // The system lists a J-Link's serial as its decimal number, zero-padded.
            for (const FtdiDeviceInfo& device : system) {
                if (device.vid != kSeggerVid) continue;
                unsigned long long number = 0;
                // Compared as numbers because of the padding: "000123456789" reads as 123456789
                // and matches that serial. Text without a leading number is skipped. If several
                // entries match, the last one's node stands; if none does, the node stays empty
                // and accessible stays true.
                if (std::sscanf(device.serial.c_str(), "%llu", &number) == 1 && number == info.serial) {
                    info.node = device.node;
                    info.accessible = device.accessible;
                }
            }
            found.push_back(info);
        }
        // Bounds the index in Open. Each device adds one entry in list order, so a position in the
        // caller's vector is also the position in `devices`.
        listed = count;
        return JAYLINK_OK;
    }
    int Open(size_t index) override {
        // Checked before Close, so a bad index leaves the current device open. A valid one closes
        // it even if the new open then fails.
        if (devices == nullptr || index >= listed) return kErrArg;
        Close();
        return jaylink_open(devices[index], &handle);
    }
    void Close() override {
        if (handle != nullptr) jaylink_close(handle);
        handle = nullptr;
    }
    int GetCaps(uint8_t* caps) override { return handle ? jaylink_get_caps(handle, caps) : kErrArg; }
    int GetExtendedCaps(uint8_t* caps) override {
        return handle ? jaylink_get_extended_caps(handle, caps) : kErrArg;
    }
    int GetHardwareMajor(int& major) override {
        if (handle == nullptr) return kErrArg;
        jaylink_hardware_version version{};
        const int result = jaylink_get_hardware_version(handle, &version);
        // The caller's variable is written only on success; after an error it keeps its old value.
        if (result == JAYLINK_OK) major = version.major;
        return result;
    }
    int GetFreeMemory(uint32_t& bytes) override {
        return handle ? jaylink_get_free_memory(handle, &bytes) : kErrArg;
    }
    int GetAvailableInterfaces(uint32_t& interfaces) override {
        return handle ? jaylink_get_available_interfaces(handle, &interfaces) : kErrArg;
    }
    int SelectInterface(int interface) override {
        if (handle == nullptr) return kErrArg;
        // The library reports the interface that was selected before; it is dropped here, so a
        // caller that wants to restore it must remember it.
        jaylink_target_interface previous{};
        return jaylink_select_interface(handle, static_cast<jaylink_target_interface>(interface), &previous);
    }
    int GetSpeeds(uint32_t& baseHz, uint16_t& minDivider) override {
        if (handle == nullptr) return kErrArg;
        jaylink_speed speed{};
        const int result = jaylink_get_speeds(handle, &speed);
        if (result == JAYLINK_OK) {
            // The two are used together: the top speed is the base divided by the smallest
            // divider, so 16000000 Hz and 4 give 4000 kHz.
            baseHz = speed.freq;
            minDivider = speed.div;
        }
        return result;
    }
    int SetSpeed(uint16_t khz) override { return handle ? jaylink_set_speed(handle, khz) : kErrArg; }
    int JtagIo(const uint8_t* tms, const uint8_t* tdi, uint8_t* tdo, uint16_t bits, int version) override {
        if (handle == nullptr) return kErrArg;
        // The buffers are packed bits, so each needs (bits + 7) / 8 bytes: 10 cycles take 2 bytes.
        return jaylink_jtag_io(handle, tms, tdi, tdo, bits, static_cast<jaylink_jtag_version>(version));
    }
    int ClearTrst() override { return handle ? jaylink_jtag_clear_trst(handle) : kErrArg; }
    int SetTrst() override { return handle ? jaylink_jtag_set_trst(handle) : kErrArg; }
    int ClearReset() override { return handle ? jaylink_clear_reset(handle) : kErrArg; }
    int SetReset() override { return handle ? jaylink_set_reset(handle) : kErrArg; }
    std::string ErrorName(int code) override {
        // Needs neither context nor handle, so it can also explain a failed Init.
        const char* text = jaylink_strerror(code);
        return text != nullptr ? text : "error " + std::to_string(code);
    }
    uint64_t NowUs() override { return HostNowUs(); }
    void SleepUs(uint64_t us) override { HostSleepUs(us); }

private:
    void FreeDevices() {
        // With true, the library also drops its reference to each listed device, not just the
        // array.
        if (devices != nullptr) jaylink_free_devices(devices, true);
        devices = nullptr;
        listed = 0;
    }

    jaylink_context* context = nullptr;
    jaylink_device** devices = nullptr;
    // Above zero only while `devices` is set; FreeDevices resets the two together.
    size_t listed = 0;
    jaylink_device_handle* handle = nullptr;
};
#endif

}  // namespace

bool LibJaylinkAvailable() {
#ifdef BSRFLASH_HAVE_LIBJAYLINK
    return true;
#else
    return false;
#endif
}

// Callers must check for null, which is the result in a build without libjaylink.
std::unique_ptr<JaylinkApi> MakeLibJaylinkApi() {
#ifdef BSRFLASH_HAVE_LIBJAYLINK
    return std::make_unique<LibJaylink>();
#else
    return nullptr;
#endif
}

std::string LibJaylinkMissingReason() {
#ifdef _WIN32
    return "driver jlink is not available on Windows (the Windows build has no libjaylink); use "
           "Driver=remote or Driver=parport";
#else
    return "driver jlink not available in this build (libjaylink was not found when it was configured)";
#endif
}
