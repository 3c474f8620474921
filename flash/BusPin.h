#pragma once
// A handle of one pin of the target device on the scan bus. A pin map resolves its lines' pins
// to handles once (BusPin::Of); the protocols drive and sample the pins through the bus by
// these handles and never see a pin object. A handle of no pin drives nothing and samples 0.
class BsdlDevice;
class BsdlPin;

struct BusPin {
    int index = -1;  // the pin's place in the target device's pin list; -1: no pin

    bool Valid() const { return index >= 0; }
    // The handle of `pin` among `device`'s pins; no pin for null or for a pin of another device.
    static BusPin Of(const BsdlDevice& device, const BsdlPin* pin);
};
