#pragma once
// What one ID read of the flash returned (AMD autoselect or Intel read identifier).
#include <cstdint>

struct FlashIdReading {
    bool tried = false;
    bool answered = false;     // the words differ from the array's contents at the same addresses
    uint32_t unlock1 = 0;      // AMD: the unlock addresses of the answering sequence
    uint32_t unlock2 = 0;
    int shift = 0;             // the ID offsets were read at offset << shift
    uint32_t manufacturer = 0;
    uint32_t device = 0;
    bool threeWord = false;    // device 0x7E: the ID continues at offsets 0x0E and 0x0F
    uint32_t device2 = 0;
    uint32_t device3 = 0;
};
