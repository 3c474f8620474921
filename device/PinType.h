#pragma once
// Direction codes of a device pin, as its BSDL port clause declares them. Stored in BsdlPin::type.

enum PinType : int {
    PIN_NA = 0,       // none of the modes below
    PIN_IN = 1,       // in
    PIN_OUT = 2,      // out
    PIN_BUFFER = 3,   // buffer
    PIN_INOUT = 4,    // inout
    PIN_LINKAGE = 5,  // linkage
};
