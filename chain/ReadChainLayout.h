#pragma once
// Reads the chain keys of an INI section: "Position" (the target's place, default 0) and
// "Member<k>" for every other place, whose value is a BSDL file or an instruction length with an
// optional hexadecimal ID code ("6,0x0362D093"; a value whose text before any comma is a decimal
// number is an instruction length, anything else a path). The places run from 0 to N-1 without
// gaps, one of them the target's.
#include <functional>
#include <string>
#include <vector>

#include "chain/ChainLayout.h"

// `keys`: the section's key names in file order, repeats included; `valueOf` gives a key's
// value. `section` names the section in messages. Returns 0, or 1 with a one-line reason naming
// the key at fault (no line break, no " !").
int ReadChainLayout(const std::string& section, const std::vector<std::string>& keys,
                    const std::function<std::string(const std::string& key)>& valueOf,
                    ChainLayout& layout, std::string& reason);

// Parses one Member value into `member` (key and value already set). Returns 0, or 1 with a
// reason naming `section` and the key.
int ParseChainMemberValue(const std::string& section, ChainMemberEntry& member, std::string& reason);
