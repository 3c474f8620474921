/*
 * Forwards the FtdiApi calls to libftdi1 on one context that the object owns, and takes the device
 * list, clock and sleep from the host. New has to succeed first: without a context the library is
 * not entered and the calls return -1. In a build without libftdi1 the class is not compiled, the
 * factory returns null, and the reason text is what remains to show the user.
 */
#include "platform/LibFtdiApi.h"

#include "platform/HostClock.h"
#include "platform/ListUsbDevices.h"

#ifdef BSRFLASH_HAVE_LIBFTDI
#include <ftdi.h>
#endif

namespace {

// The OS services the seam carries beside libftdi.
class SystemFtdiServices : public FtdiApi {
public:
    std::vector<FtdiDeviceInfo> ListDevices() override { return ListUsbDevices(); }
    uint64_t NowUs() override { return HostNowUs(); }
    void SleepUs(uint64_t us) override { HostSleepUs(us); }
};

#ifdef BSRFLASH_HAVE_LIBFTDI
class LibFtdi : public SystemFtdiServices {
public:
    ~LibFtdi() override { Free(); }
    int New() override {
        // A repeated New keeps the context it has; replacing it would leak the old one together
        // with its open device.
        if (context == nullptr) context = ftdi_new();
        return context != nullptr ? 0 : -1;
    }
    void Free() override {
        if (context != nullptr) ftdi_free(context);
        // Clearing the pointer makes a second Free harmless, such as the destructor's after an
        // explicit call.
        context = nullptr;
    }
    int SetInterface(Interface which) override {
        // The cast relies on Interface carrying the same numbers as ftdi_interface, from 0 for any
        // to 4 for D.
        return context ? ftdi_set_interface(context, static_cast<ftdi_interface>(which)) : -1;
    }
    int OpenDescIndex(int vid, int pid, const char* description, const char* serial, unsigned index) override {
        return context ? ftdi_usb_open_desc_index(context, vid, pid, description, serial, index) : -1;
    }
    int UsbReset() override { return context ? ftdi_usb_reset(context) : -1; }
    int SetLatencyTimer(unsigned char ms) override { return context ? ftdi_set_latency_timer(context, ms) : -1; }
    int SetBitmode(unsigned char mask, unsigned char mode) override {
        return context ? ftdi_set_bitmode(context, mask, mode) : -1;
    }
    int TcioFlush() override { return context ? ftdi_tcioflush(context) : -1; }
    int WriteData(const uint8_t* data, int size) override {
        return context ? ftdi_write_data(context, data, size) : -1;
    }
    int ReadData(uint8_t* data, int size) override { return context ? ftdi_read_data(context, data, size) : -1; }
    std::string ErrorString() override {
        // The text lives in the context, so a failure's reason must be fetched before Free.
        const char* text = context ? ftdi_get_error_string(context) : nullptr;
        return text != nullptr ? text : "no libftdi context";
    }
    int UsbClose() override { return context ? ftdi_usb_close(context) : -1; }

private:
    ftdi_context* context = nullptr;
};
#endif

}  // namespace

bool LibFtdiAvailable() {
#ifdef BSRFLASH_HAVE_LIBFTDI
    return true;
#else
    return false;
#endif
}

std::unique_ptr<FtdiApi> MakeLibFtdiApi() {
#ifdef BSRFLASH_HAVE_LIBFTDI
    return std::make_unique<LibFtdi>();
#else
    return nullptr;
#endif
}

std::string LibFtdiMissingReason() {
#ifdef _WIN32
    // The cross build has no libftdi1 for Windows to link.
    return "driver ftdi is not available on Windows (the Windows build has no libftdi1); use "
           "Driver=parport, which goes through the inpout driver, or Driver=remote";
#else
    return "driver ftdi not available in this build (libftdi1 was not found when it was configured)";
#endif
}
