#pragma once
// The devices of a JTAG chain, numbered from 0 at the device nearest TDO, and the place of the
// target among them. A layout of one member is the chain of the target alone.
#include <vector>

#include "chain/ChainMemberEntry.h"

struct ChainLayout {
    static constexpr int kMaxMembers = 32;

    int position = 0;                      // the target's place
    std::vector<ChainMemberEntry> members;  // one per place, index 0 nearest TDO

    bool Single() const { return members.size() <= 1; }
};
