/*
 * Files each Member key in a table indexed by its number, so the order of keys in the section does
 * not matter, and parses its value on the way. The chain's size is known only after that pass, as
 * the number of Member keys plus one for the target. The target's place is therefore checked
 * second and gaps last. The first fault ends the work with its reason, and the member list of the
 * layout is filled only when every check has passed.
 */
#include "chain/ReadChainLayout.h"

#include <cctype>
#include <cstdint>

#include "base/Text.h"

namespace {

// The refusal in ParseChainMemberValue spells this limit out as text, so both must change
// together.
constexpr int kMaxIrLength = 32;

// Signs and blanks fail as well as letters, so a member value of "-1" is taken for a path, not for
// a bad length.
bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A decimal number of at most 9 digits, or -1.
long SmallNumber(const std::string& text) {
    // Nine digits give 999999999 at most, which fits even a 32-bit long, so the loop below cannot
    // overflow.
    if (!AllDigits(text) || text.size() > 9) return -1;
    long value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
}

// The result is built up in `value` itself, so after a failure it may hold the digits read so far.
bool ParseHexWord(std::string text, uint32_t& value) {
    // A bare "0x" is too short to lose its prefix and then fails on the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = text.substr(2);
    // Leading zeros count towards the eight digits.
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        // "1F" gives 0 * 16 + 1 = 1, then 1 * 16 + 15 = 31.
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

// The member number of a key "Member<digits>" (letter case ignored), -1 for another key, -2 for
// a number too large to be a member.
long MemberIndex(const std::string& key) {
    static const std::string kPrefix = "Member";
    if (key.size() <= kPrefix.size() || !EqualNoCase(key.substr(0, kPrefix.size()), kPrefix)) return -1;
    const std::string digits = key.substr(kPrefix.size());
    if (!AllDigits(digits)) return -1;
    const long index = SmallNumber(digits);
    // A number of ten digits or more comes back from SmallNumber as -1 and must become -2 here, or
    // the caller would skip the key as unrelated instead of refusing it.
    return (index < 0 || index >= ChainLayout::kMaxMembers) ? -2 : index;
}

}  // namespace

int ParseChainMemberValue(const std::string& section, ChainMemberEntry& member, std::string& reason) {
    const std::string where = section + " key " + member.key;
    const std::string value = Trim(member.value);
    if (value.empty()) {
        reason = where + " is empty: give a BSDL file, or an instruction length and an optional ID code";
        return 1;
    }
    const size_t comma = value.find(',');
    const std::string head = Trim(value.substr(0, comma));
    // Only the text before the first comma decides: "6,0x0362D093" has the head "6" and is a
    // length, while "dir/a,b.bsd" has the head "dir/a" and stays a path, comma included. A file
    // named with digits alone needs something like "./12".
    if (!AllDigits(StripComment(head))) {
        member.bsdlPath = value;  // anything but a number is a path
        return 0;
    }
    // When a comma follows, a comment that begins before it is left in the head, so SmallNumber
    // returns -1 and the value is refused instead of comment text being read as an ID code.
    const long length = SmallNumber(comma == std::string::npos ? StripComment(head) : head);
    if (length < 1 || length > kMaxIrLength) {
        reason = where + " wants an instruction length of 1 to 32, not " + head;
        return 1;
    }
    member.irLength = static_cast<int>(length);
    if (comma == std::string::npos) return 0;
    const std::string id = StripComment(value.substr(comma + 1));  // a path keeps every character
    if (!ParseHexWord(id, member.idCode)) {
        reason = where + " wants a hexadecimal ID code of at most 32 bits after the comma, not \"" + id + "\"";
        return 1;
    }
    // In JTAG a device in BYPASS captures a 0 first, so bit 0 is what tells an ID code from a
    // bypass bit. 0x0362D093 ends in binary 0011 and passes; 0x0362D092 does not.
    if ((member.idCode & 1u) == 0) {
        reason = where + ": ID code " + id + " has bit 0 clear, but every ID code ends in 1";
        return 1;
    }
    member.idGiven = true;
    return 0;
}

int ReadChainLayout(const std::string& section, const std::vector<std::string>& keys,
                    const std::function<std::string(const std::string& key)>& valueOf,
                    ChainLayout& layout, std::string& reason) {
    layout = ChainLayout();
    const std::string prefix = section + " key ";
    std::vector<ChainMemberEntry> byIndex(ChainLayout::kMaxMembers);
    std::vector<bool> given(ChainLayout::kMaxMembers, false);
    int memberCount = 0;
    bool positionSeen = false;
    for (const std::string& key : keys) {
        if (EqualNoCase(key, "Position")) {
            if (positionSeen) {
                reason = prefix + "Position is given twice";
                return 1;
            }
            // The value is read after the loop, because its upper limit depends on Member keys
            // that may still follow.
            positionSeen = true;
            continue;
        }
        const long index = MemberIndex(key);
        if (index == -1) continue;  // not a chain key
        if (index == -2) {
            reason = prefix + key + ": a chain holds at most " + std::to_string(ChainLayout::kMaxMembers) +
                     " members (Member0 to Member" + std::to_string(ChainLayout::kMaxMembers - 1) + ")";
            return 1;
        }
        ChainMemberEntry& slot = byIndex[static_cast<size_t>(index)];
        // Two spellings can name one place: "Member1" and "Member01" both give 1. The slot still
        // holds the first key, which the message needs.
        if (given[static_cast<size_t>(index)]) {
            reason = EqualNoCase(slot.key, key)
                         ? prefix + key + " is given twice"
                         : section + " keys " + slot.key + " and " + key + " both describe member " +
                               std::to_string(index);
            return 1;
        }
        given[static_cast<size_t>(index)] = true;
        ++memberCount;
        slot.key = key;
        slot.value = valueOf(key);
        if (ParseChainMemberValue(section, slot, reason) != 0) return 1;
    }

    const int size = memberCount + 1;
    if (positionSeen) {
        const std::string text = StripComment(valueOf("Position"));
        const long position = SmallNumber(text);
        if (position < 0) {
            reason = prefix + "Position wants the target's place as a decimal number, not \"" + text + "\"";
            return 1;
        }
        if (position >= size) {
            reason = prefix + "Position=" + text + " is outside the chain of members 0 to " +
                     std::to_string(size - 1);
            return 1;
        }
        layout.position = static_cast<int>(position);
    }
    // Without a Position key the target's place is 0, so a Member0 key clashes with it.
    if (given[static_cast<size_t>(layout.position)]) {
        const ChainMemberEntry& clash = byIndex[static_cast<size_t>(layout.position)];
        reason = prefix + clash.key + " describes member " + std::to_string(layout.position) +
                 ", the target's place (Position=" + std::to_string(layout.position) + ", the Device)";
        return 1;
    }
    // The size - 1 Member keys must fill the size - 1 places beside the target, so a free place
    // means some key has a number of size or more. With Member1, Member3 and the target at 0, size
    // is 3, place 2 is free and the search from the top stops at 3.
    for (int k = 0; k < size; ++k) {
        if (k == layout.position || given[static_cast<size_t>(k)]) continue;
        // Some key lies beyond the chain's size: name it with the place left empty.
        int beyond = ChainLayout::kMaxMembers - 1;
        while (beyond > size && !given[static_cast<size_t>(beyond)]) --beyond;
        reason = prefix + "Member" + std::to_string(k) + " is missing: with " +
                 byIndex[static_cast<size_t>(beyond)].key + " every place from 0 to " + std::to_string(beyond) + " but the target's (Position=" + std::to_string(layout.position) +
                 ") needs a Member key";
        return 1;
    }
    // The target's entry was never written by a key, so apart from its flag it keeps its default
    // contents.
    layout.members.assign(byIndex.begin(), byIndex.begin() + size);
    layout.members[static_cast<size_t>(layout.position)].target = true;
    return 0;
}
