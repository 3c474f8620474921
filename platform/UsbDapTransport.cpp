/*
 * Finds CMSIS-DAP probes on USB, opens one and moves packets to and from it, by libusb bulk
 * transfers or hidapi reports. List rebuilds the table of entries, and Open takes an index into
 * that table, so a listing has to come first. Open sets either the libusb handle or the HID
 * device, and Write and Read choose their path by which of them is not null. Failures pass through
 * one helper that keeps the text for ErrorString and returns the code.
 */
#include "platform/UsbDapTransport.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/HostClock.h"
#include "platform/ListUsbDevices.h"

#ifdef BSRFLASH_HAVE_LIBUSB
#include <libusb.h>
#endif
#ifdef BSRFLASH_HAVE_HIDAPI
#include <hidapi.h>
#endif

namespace {

#if defined(BSRFLASH_HAVE_LIBUSB) || defined(BSRFLASH_HAVE_HIDAPI)
constexpr const char* kDapName = "CMSIS-DAP";
constexpr int kWriteTimeoutMs = 1000;

bool Named(const std::string& text) { return text.find(kDapName) != std::string::npos; }

#ifdef BSRFLASH_HAVE_HIDAPI
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out += (*text > 0 && *text < 128) ? static_cast<char>(*text) : '?';
    return out;
}
#endif

class UsbDap : public DapTransport {
public:
    // The open handle and the device list belong to the libusb context, so both are released
    // before libusb_exit.
    ~UsbDap() override {
        Close();
#ifdef BSRFLASH_HAVE_LIBUSB
        Forget();
        if (context != nullptr) libusb_exit(context);
#endif
#ifdef BSRFLASH_HAVE_HIDAPI
        if (hidStarted) hid_exit();
#endif
    }

    // Probes are copied out in the order of entries, so a position in the caller's list is the
    // index Open expects. Finding nothing still returns 0.
    int List(uint16_t vid, uint16_t pid, std::vector<DapProbeInfo>& probes) override {
        probes.clear();
        entries.clear();
#ifdef BSRFLASH_HAVE_LIBUSB
        // Bulk probes go in first because ListHid looks through entries to skip those already
        // found.
        ListBulk(vid, pid);
#endif
#ifdef BSRFLASH_HAVE_HIDAPI
        ListHid(vid, pid);
#endif
        // Probes this user may not open show only in the system's list: named for the message.
        for (const FtdiDeviceInfo& device : ListUsbDevices()) {
            // With both IDs 0 the name decides; otherwise both IDs have to match exactly.
            const bool wanted = (vid == 0 && pid == 0) ? Named(device.description)
                                                       : device.vid == vid && device.pid == pid;
            if (!wanted || device.accessible) continue;
            Entry entry;
            // This entry gets neither a device nor a HID path; accessible is false, so Open
            // answers kNoAccess and shows the node.
            entry.info = {device.vid, device.pid, device.serial, device.description, device.node, 2, false};
            entries.push_back(entry);
        }
        for (const Entry& entry : entries) probes.push_back(entry.info);
        return 0;
    }

    int Open(size_t index) override {
        // The previous probe is dropped first, so even a failed Open leaves nothing open.
        Close();
        if (index >= entries.size()) return Fail(kError, "no such probe");
        const Entry& entry = entries[index];
        if (!entry.info.accessible) return Fail(kNoAccess, "no permission to open " + entry.info.node);
#ifdef BSRFLASH_HAVE_LIBUSB
        if (entry.device != nullptr) {
            int result = libusb_open(entry.device, &handle);
            if (result != 0) {
                // Close, Write and Read take a non-null handle as an open probe, so each failure
                // path sets it back to null.
                handle = nullptr;
                return Fail(result == LIBUSB_ERROR_ACCESS ? kNoAccess : kError, libusb_strerror(result));
            }
            // Bulk transfers need the interface claimed. A busy result means another program or
            // driver holds it, which is reported apart from other errors.
            result = libusb_claim_interface(handle, entry.interface);
            if (result != 0) {
                libusb_close(handle);
                handle = nullptr;
                return Fail(result == LIBUSB_ERROR_BUSY ? kBusy : kError, libusb_strerror(result));
            }
            claimed = entry.interface;
            outEndpoint = entry.outEndpoint;
            inEndpoint = entry.inEndpoint;
            return 0;
        }
#endif
#ifdef BSRFLASH_HAVE_HIDAPI
        if (!entry.hidPath.empty()) {
            hid = hid_open_path(entry.hidPath.c_str());
            if (hid == nullptr) {
                // hid_open_path gives no error code, so the node's permissions tell the cases
                // apart: unreadable or unwritable is kNoAccess, anything else counts as kBusy.
                const bool denied = access(entry.hidPath.c_str(), R_OK | W_OK) != 0;
                return Fail(denied ? kNoAccess : kBusy, Narrow(hid_error(nullptr)));
            }
            return 0;
        }
#endif
        return Fail(kError, "no transport reaches the probe");
    }

    void Close() override {
#ifdef BSRFLASH_HAVE_LIBUSB
        // The claimed number has a meaning only while handle is set, and the interface is released
        // before its handle closes.
        if (handle != nullptr) {
            libusb_release_interface(handle, claimed);
            libusb_close(handle);
        }
        handle = nullptr;
#endif
#ifdef BSRFLASH_HAVE_HIDAPI
        if (hid != nullptr) hid_close(hid);
        hid = nullptr;
#endif
    }

    void SetPacketSize(size_t bytes) override { packetSize = bytes; }

    int Write(const uint8_t* data, size_t size) override {
#ifdef BSRFLASH_HAVE_LIBUSB
        if (handle != nullptr) {
            int done = 0;
            const int result = libusb_bulk_transfer(handle, outEndpoint, const_cast<uint8_t*>(data),
                                                    static_cast<int>(size), &done, kWriteTimeoutMs);
            // A timeout counts as an error here, unlike in Read.
            if (result != 0) return Fail(result == LIBUSB_ERROR_NO_DEVICE ? kGone : kError, libusb_strerror(result));
            return done;
        }
#endif
#ifdef BSRFLASH_HAVE_HIDAPI
        if (hid != nullptr) {
            // Report ID 0, then the packet padded to the report size.
            report.assign(std::max(packetSize, size) + 1, 0);
            // With packetSize 64 and size 5 the report has 65 bytes: byte 0 is the ID, 1 to 5 the
            // data, 6 to 64 zero. A size above packetSize lengthens the report instead of being
            // cut.
            std::memcpy(report.data() + 1, data, size);
            const int result = hid_write(hid, report.data(), report.size());
            if (result < 0) return Fail(kGone, Narrow(hid_error(hid)));
            // Returns the caller's length, without the ID byte and padding that hid_write counts.
            return static_cast<int>(size);
        }
#endif
        (void)data;
        (void)size;
        return Fail(kError, "probe not open");
    }

    int Read(uint8_t* data, size_t size, int timeoutMs) override {
#ifdef BSRFLASH_HAVE_LIBUSB
        if (handle != nullptr) {
            int done = 0;
            const int result = libusb_bulk_transfer(handle, inEndpoint, data, static_cast<int>(size), &done, timeoutMs);
            // Silence is no error: a timeout with no data returns 0, while one that comes after 10
            // bytes falls through and returns those 10.
            if (result == LIBUSB_ERROR_TIMEOUT && done == 0) return 0;
            if (result != 0 && result != LIBUSB_ERROR_TIMEOUT)
                return Fail(result == LIBUSB_ERROR_NO_DEVICE ? kGone : kError, libusb_strerror(result));
            return done;
        }
#endif
#ifdef BSRFLASH_HAVE_HIDAPI
        if (hid != nullptr) {
            // hidapi also returns 0 when no report arrives in time, so both paths look alike to
            // the caller.
            const int result = hid_read_timeout(hid, data, size, timeoutMs);
            if (result < 0) return Fail(kGone, Narrow(hid_error(hid)));
            return result;
        }
#endif
        (void)data;
        (void)size;
        (void)timeoutMs;
        return Fail(kError, "probe not open");
    }

    std::string ErrorString() override { return error; }
    uint64_t NowUs() override { return HostNowUs(); }
    void SleepUs(uint64_t us) override { HostSleepUs(us); }

private:
    // A listed probe and the way to reach it: device set means bulk, hidPath set means HID, and
    // with neither it cannot be opened.
    struct Entry {
        DapProbeInfo info;
#ifdef BSRFLASH_HAVE_LIBUSB
        // Borrowed from deviceList, so it is valid only until Forget frees that list; List clears
        // entries before that happens.
        libusb_device* device = nullptr;  // a v2 probe: its device, interface and endpoints
        int interface = 0;
        unsigned char outEndpoint = 0;
        unsigned char inEndpoint = 0;
#endif
        std::string hidPath;  // a v1 probe
    };

    // Success does not clear the text, so ErrorString has a meaning only right after a failed
    // call.
    int Fail(int code, const std::string& text) {
        error = text;
        return code;
    }

#ifdef BSRFLASH_HAVE_LIBUSB
    void Forget() {
        // The 1 also drops the list's reference on each device; an open handle keeps its own.
        if (deviceList != nullptr) libusb_free_device_list(deviceList, 1);
        deviceList = nullptr;
    }

    static std::string StringOf(libusb_device_handle* h, uint8_t index) {
        unsigned char text[256] = {};
        // Index 0 means the device has no such string. The zeroed buffer and the byte held back
        // keep the text terminated.
        if (index == 0 || libusb_get_string_descriptor_ascii(h, index, text, sizeof text - 1) < 0) return {};
        return reinterpret_cast<char*>(text);
    }

    void ListBulk(uint16_t vid, uint16_t pid) {
        // The context is made once and reused. If this fails, the listing goes on without bulk
        // probes and the next List tries again.
        if (context == nullptr && libusb_init(&context) != 0) {
            context = nullptr;
            return;
        }
        Forget();
        const ssize_t count = libusb_get_device_list(context, &deviceList);
        // A negative count reports an error and simply skips the loop.
        for (ssize_t i = 0; i < count; ++i) {
            libusb_device* device = deviceList[i];
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(device, &descriptor) != 0) continue;
            if ((vid != 0 || pid != 0) && (descriptor.idVendor != vid || descriptor.idProduct != pid)) continue;
            libusb_config_descriptor* config = nullptr;
            if (libusb_get_active_config_descriptor(device, &config) != 0 || config == nullptr) continue;
            libusb_device_handle* h = nullptr;
            // Names can be read only through an open handle. A device that will not open is passed
            // over here, and List may still add it from the system's list.
            if (libusb_open(device, &h) != 0) h = nullptr;
            for (int n = 0; h != nullptr && n < config->bNumInterfaces; ++n) {
                if (config->interface[n].num_altsetting < 1) continue;
                const libusb_interface_descriptor& alt = config->interface[n].altsetting[0];
                // 0xFF is the vendor-specific class. Two endpoints are required because entries 0
                // and 1 are read next.
                if (alt.bInterfaceClass != 0xFF || alt.bNumEndpoints < 2) continue;
                const libusb_endpoint_descriptor& out = alt.endpoint[0];
                const libusb_endpoint_descriptor& in = alt.endpoint[1];
                // The low two bits of bmAttributes give the transfer type and bit 7 of the address
                // the direction, so addresses 0x01 then 0x82 pass, but the reverse order does not.
                const bool bulk = (out.bmAttributes & 3) == LIBUSB_TRANSFER_TYPE_BULK &&
                                  (in.bmAttributes & 3) == LIBUSB_TRANSFER_TYPE_BULK &&
                                  (out.bEndpointAddress & 0x80) == 0 && (in.bEndpointAddress & 0x80) != 0;
                const std::string name = StringOf(h, alt.iInterface);
                // The interface's own string has to carry the name, whatever the product string
                // says.
                if (!bulk || !Named(name)) continue;
                Entry entry;
                entry.info.vid = descriptor.idVendor;
                entry.info.pid = descriptor.idProduct;
                entry.info.serial = StringOf(h, descriptor.iSerialNumber);
                entry.info.product = name;
                entry.info.version = 2;
                entry.device = device;
                entry.interface = alt.bInterfaceNumber;
                entry.outEndpoint = out.bEndpointAddress;
                entry.inEndpoint = in.bEndpointAddress;
                entries.push_back(entry);
                // One entry per device: the first matching interface wins.
                break;
            }
            // This handle served only to read strings; Open makes its own.
            if (h != nullptr) libusb_close(h);
            libusb_free_config_descriptor(config);
        }
    }
    libusb_context* context = nullptr;
    // Kept between calls because the entries point into it.
    libusb_device** deviceList = nullptr;
    libusb_device_handle* handle = nullptr;
    int claimed = 0;
    unsigned char outEndpoint = 0;
    unsigned char inEndpoint = 0;
#endif

#ifdef BSRFLASH_HAVE_HIDAPI
    void ListHid(uint16_t vid, uint16_t pid) {
        // Set only after hid_init succeeds, so the destructor calls hid_exit only when there is
        // something to end.
        if (!hidStarted) {
            if (hid_init() != 0) return;
            hidStarted = true;
        }
        // hidapi takes an ID of 0 as any, so with both 0 this returns all HID devices and the name
        // check below picks the probes.
        hid_device_info* all = hid_enumerate(vid, pid);
        for (hid_device_info* device = all; device != nullptr; device = device->next) {
            Entry entry;
            entry.info.vid = device->vendor_id;
            entry.info.pid = device->product_id;
            entry.info.serial = Narrow(device->serial_number);
            entry.info.product = Narrow(device->product_string);
            entry.info.node = device->path != nullptr ? device->path : "";
            entry.info.version = 1;
            // Tested without opening the probe; an inaccessible one is still listed, so that Open
            // can name its node.
            entry.info.accessible = device->path != nullptr && access(device->path, R_OK | W_OK) == 0;
            entry.hidPath = entry.info.node;
            if ((vid == 0 && pid == 0 && !Named(entry.info.product)) || entry.hidPath.empty()) continue;
            // A probe that offers v2 as well is driven through v2.
            const bool bulkToo = std::any_of(entries.begin(), entries.end(), [&](const Entry& other) {
                return other.info.version == 2 && other.info.vid == entry.info.vid &&
                       other.info.pid == entry.info.pid && other.info.serial == entry.info.serial;
            });
            if (!bulkToo) entries.push_back(entry);
        }
        hid_free_enumeration(all);
    }
    bool hidStarted = false;
    hid_device* hid = nullptr;
    std::vector<unsigned char> report;
#endif

    std::vector<Entry> entries;
    // Used only to pad HID reports; bulk writes send the size given.
    size_t packetSize = 64;
    std::string error;
};
#endif

}  // namespace

// Fixed when the program is built; it does not tell whether a probe is plugged in.
bool DapBulkAvailable() {
#ifdef BSRFLASH_HAVE_LIBUSB
    return true;
#else
    return false;
#endif
}

bool DapHidAvailable() {
#ifdef BSRFLASH_HAVE_HIDAPI
    return true;
#else
    return false;
#endif
}

// Construction touches no USB library; that starts with the first List.
std::unique_ptr<DapTransport> MakeUsbDapTransport() {
#if defined(BSRFLASH_HAVE_LIBUSB) || defined(BSRFLASH_HAVE_HIDAPI)
    return std::make_unique<UsbDap>();
#else
    return nullptr;
#endif
}

std::string UsbDapMissingReason() {
#ifdef _WIN32
    return "driver cmsis-dap is not available on Windows (the Windows build has neither libusb-1.0 nor hidapi); "
           "use Driver=remote or Driver=parport";
#else
    return "driver cmsis-dap not available in this build (neither libusb-1.0 nor hidapi was found when it was "
           "configured)";
#endif
}
