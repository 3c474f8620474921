// The FCD section "Chain" beyond Device: Position and Member<k>, read while the FCD file is read,
// refused with the key named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/FlashConfig.h"
#include "setup/ReadFcdFile.h"
#include "support/RunBinary.h"

namespace {

// The reader prints this before its first message, so an accepted file yields exactly this text
// and a refused one yields it plus the message.
const std::string kHeading = "\n[Setup FCD File]\n";

// Builds a small FCD file that passes the checks outside the chain keys. `chainKeys` lands in
// [Chain] right after Device, so it must be empty or end in a newline; otherwise its last line
// would swallow the [Flash] heading.
std::string Fcd(const std::string& chainKeys) {
    std::string text = "[Chain]\nDevice=board.bsd\n" + chainKeys +
                       "[Flash]\nAddrWidth=1\nDataWidth=1\nWriteCmd=555,A0\nEraseCmd=555,30\nBlock=2,1\nA0=PA0\n";
    // DataWidth counts bytes, so a width of 1 needs the eight lines D0 to D7.
    for (int k = 0; k < 8; ++k) text += "D" + std::to_string(k) + "=PD" + std::to_string(k) + "\n";
    return text + "RD=PRD\nWR=PWR\nCS=PCS\n";
}

struct ChainCase {
    std::string keys;
    std::string message;  // empty: accepted
};

class ChainKeysTest : public ::testing::Test {
protected:
    ScratchDir dir{"chain-keys"};
    FlashConfig config;

    // Writes the keys to a file and reads it into the fixture's `config`, which keeps its values
    // from one call to the next within a test. The text goes out through `output` because the
    // return value is the reader's result; for that reason it also uses EXPECT_TRUE, as gtest's
    // ASSERT macros need a void function.
    int Read(const std::string& keys, std::string& output) {
        const std::string path = dir.File("board.fcd");
        EXPECT_TRUE(WriteTextFile(path, Fcd(keys)));
        ::testing::internal::CaptureStdout();
        const int result = ReadFcdFile(path, config);
        output = ::testing::internal::GetCapturedStdout();
        return result;
    }
};

TEST_F(ChainKeysTest, WithoutKeysTheTargetIsAlone) {
    std::string output;
    ASSERT_EQ(Read("", output), 0) << output;
    EXPECT_EQ(output, kHeading);
    // The layout holds the target itself, so a chain without Member keys has one entry, not zero.
    ASSERT_EQ(config.chainLayout.members.size(), 1u);
    EXPECT_TRUE(config.chainLayout.members[0].target);
    EXPECT_EQ(config.chainLayout.position, 0);
    ASSERT_EQ(Read("Position=0\n", output), 0) << output;
    EXPECT_TRUE(config.chainLayout.Single());
}

TEST_F(ChainKeysTest, MembersAroundTheTarget) {
    std::string output;
    // Neither the order of the keys, their case nor blanks around the equals sign matter. Place 1
    // has no key because Position=1 gives it to the target, so keys 0, 2 and 3 make four entries.
    ASSERT_EQ(Read("Position = 1\nmember2= 4 \nMember0=6, 0x0362d093\nMember3=cpld file.bsd\n", output), 0) << output;
    EXPECT_EQ(output, kHeading);
    const ChainLayout& layout = config.chainLayout;
    EXPECT_EQ(layout.position, 1);
    ASSERT_EQ(layout.members.size(), 4u);
    EXPECT_EQ(layout.members[0].key, "Member0");
    EXPECT_EQ(layout.members[0].irLength, 6);
    EXPECT_TRUE(layout.members[0].idGiven);
    EXPECT_EQ(layout.members[0].idCode, 0x0362D093u);
    EXPECT_TRUE(layout.members[1].target);
    // The key is kept as the file spells it, which lets a message name it in the same form.
    EXPECT_EQ(layout.members[2].key, "member2");
    EXPECT_EQ(layout.members[2].irLength, 4);
    EXPECT_FALSE(layout.members[2].idGiven);
    EXPECT_EQ(layout.members[3].bsdlPath, "cpld file.bsd");
    // The length stays 0 for a member described by a file path.
    EXPECT_EQ(layout.members[3].irLength, 0);
}

TEST_F(ChainKeysTest, RefusedWithTheKeyNamed) {
    // The highest place decides the chain's size. Member2 with Position=1 makes places 0 to 2;
    // place 1 is the target's, so Member0 is the one missing. Member0 alone with Position=2 makes
    // two places, 0 and 1, so 2 is outside.
    const std::vector<ChainCase> cases = {
        {"Position=1\nMember0=32,0xFFFFFFFF\n", ""},
        {"Member1=2\nMember2=,dir/a.bsd\n", ""},  // not a number: a path
        {"Position=1\nMember2=4\n", "Chain key Member0 is missing: with Member2 every place from 0 to 2 but the target's (Position=1) needs a Member key !\n"},
        {"Member1=4\nMember3=4\n", "Chain key Member2 is missing: with Member3 every place from 0 to 3 but the target's (Position=0) needs a Member key !\n"},
        {"Position=2\nMember0=4\n", "Chain key Position=2 is outside the chain of members 0 to 1 !\n"},
        {"Position=1\n", "Chain key Position=1 is outside the chain of members 0 to 0 !\n"},
        {"Position=x\nMember1=4\n", "Chain key Position wants the target's place as a decimal number, not \"x\" !\n"},
        {"Position=0\nPosition=1\n", "Chain key Position is given twice !\n"},
        {"Member0=4\n", "Chain key Member0 describes member 0, the target's place (Position=0, the Device) !\n"},
        {"Member1=4\nMEMBER1=5\n", "Chain key MEMBER1 is given twice !\n"},
        {"Member1=4\nMember01=5\n", "Chain keys Member1 and Member01 both describe member 1 !\n"},
        {"Member1=0\n", "Chain key Member1 wants an instruction length of 1 to 32, not 0 !\n"},
        {"Member1=33,0x1\n", "Chain key Member1 wants an instruction length of 1 to 32, not 33 !\n"},
        {"Member1=4,0xG1\n", "Chain key Member1 wants a hexadecimal ID code of at most 32 bits after the comma, not \"0xG1\" !\n"},
        {"Member1=4,0x123456789\n", "Chain key Member1 wants a hexadecimal ID code of at most 32 bits after the comma, not \"0x123456789\" !\n"},
        {"Member1=4,\n", "Chain key Member1 wants a hexadecimal ID code of at most 32 bits after the comma, not \"\" !\n"},
        {"Member1=4,0x2\n", "Chain key Member1: ID code 0x2 has bit 0 clear, but every ID code ends in 1 !\n"},
        {"Member1=\n", "Chain key Member1 is empty: give a BSDL file, or an instruction length and an optional ID code !\n"},
        {"Member32=4\n", "Chain key Member32: a chain holds at most 32 members (Member0 to Member31) !\n"},
        {"Member99999999999=4\n", "Chain key Member99999999999: a chain holds at most 32 members (Member0 to Member31) !\n"},
        {"MemberX=4\nMember 1=4\n", ""},  // not chain keys
    };
    for (const ChainCase& c : cases) {
        std::string output;
        const int result = Read(c.keys, output);
        if (c.message.empty()) {
            EXPECT_EQ(result, 0) << c.keys << output;
            EXPECT_EQ(output, kHeading) << c.keys;
        } else {
            EXPECT_EQ(result, 1) << c.keys;
            // Comparing the whole output also shows that nothing is printed after the first
            // message.
            EXPECT_EQ(output, kHeading + c.message) << c.keys;
        }
    }
}

}  // namespace
