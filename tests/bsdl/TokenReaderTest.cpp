// Token operations over the normalised text and their sticky error flag.
#include "bsdl/ReaderFixture.h"

namespace {

using TokenReader = ReaderTest;

struct ExpectCase {
    const char* text;
    const char* word;
    int result;        // return value and parseError afterwards
    const char* printed;
};

const ExpectCase kExpectCases[] = {
    {"attribute", "entity", -1, ""},
    {"entity", ":", 1, ""},
    {"IS", "is", 0, ""},
    {"enti", "entity", -1, ""},    // a leading part orders before
    {"entityx", "entity", 1, ""},
    {"\xE9", "z", 1, ""},          // bytes compare unsigned
    {"", ";", 1, "Syntax ERROR !  - ; NOT found"},
};

TEST_F(TokenReader, ExpectStoresTheOrderOrReportsTheEnd) {
    for (const ExpectCase& c : kExpectCases) {
        SCOPED_TRACE(c.text);
        device->parseError = 0;
        OpenText(c.text);
        StartCapture();
        const int result = device->Expect(c.word);
        EXPECT_EQ(EndCapture(), c.printed);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(device->parseError, c.result);
        std::fclose(device->tokenStream);
        device->tokenStream = nullptr;
    }
}

TEST_F(TokenReader, SkipToAndExpectDoNothingOnceAnErrorIsSet) {
    OpenText("a b c");
    device->parseError = -1;
    EXPECT_EQ(device->SkipTo("c"), 1);
    EXPECT_EQ(device->Expect("zz"), 1);
    EXPECT_EQ(device->FindFromMark("a"), 0);
    EXPECT_EQ(device->parseError, -1);
    EXPECT_EQ(device->NextToken(), "a");  // nothing was read
}

TEST_F(TokenReader, SkipToStopsAfterTheWordOrFailsSilentlyAtTheEnd) {
    OpenText("one Two three");
    EXPECT_EQ(device->SkipTo("TWO"), 1);
    EXPECT_EQ(device->NextToken(), "three");
    StartCapture();
    EXPECT_EQ(device->SkipTo("four"), 0);
    EXPECT_EQ(EndCapture(), "");
    EXPECT_EQ(device->parseError, 1);
    EXPECT_TRUE(device->AtEnd());
}

TEST_F(TokenReader, FindFromMarkSearchesFromTheMarkAndClearsTheError) {
    OpenText("X mark B C D");
    device->SkipTo("mark");
    device->MarkPosition();
    device->SkipTo("D");
    EXPECT_EQ(device->FindFromMark("b"), 1);
    EXPECT_EQ(device->NextToken(), "C");
    EXPECT_EQ(device->FindFromMark("X"), 0);  // before the mark
    EXPECT_EQ(device->parseError, 0);
    EXPECT_TRUE(device->AtEnd());
    device->GoToMark();
    EXPECT_FALSE(device->AtEnd());
    EXPECT_EQ(device->NextToken(), "B");
}

TEST_F(TokenReader, NextTokenAtTheEndSetsTheError) {
    OpenText("last");
    EXPECT_EQ(device->NextToken(), "last");
    EXPECT_EQ(device->parseError, 0);
    EXPECT_EQ(device->NextToken(), "");
    EXPECT_EQ(device->parseError, 1);
    EXPECT_TRUE(device->AtEnd());
}

struct BitStringCase {
    const char* text;     // read after the first token
    uint32_t value;
    uint32_t mask;
    const char* next;     // the token after the string ("" = end)
};

const BitStringCase kBitStrings[] = {
    {"( 1x0X ) after", 8, 10, "after"},
    {"\" 0000 1111 \" after", 15, 255, "after"},
    {"\" 0011 XXXX 1 \" after", 0x61, 0x1E1, "after"},
    // Of a longer string only the last 32 bit characters count.
    {"\" 1111 00000000000000000000000000000001 \" after", 1, 0xFFFFFFFF, "after"},
    {"\" XXXX \" after", 0, 0, "after"},
    {"\" 10", 2, 3, ""},
};

TEST_F(TokenReader, BitStringsGiveValueAndMask) {
    for (const BitStringCase& c : kBitStrings) {
        SCOPED_TRACE(c.text);
        device->parseError = 0;
        OpenText(c.text);
        device->NextToken();
        EXPECT_EQ(device->ReadBitString(), c.value);
        EXPECT_EQ(device->bitStringMask, c.mask);
        EXPECT_EQ(device->parseError, 0);
        EXPECT_EQ(device->NextToken(), c.next);
        std::fclose(device->tokenStream);
        device->tokenStream = nullptr;
    }
}

TEST_F(TokenReader, ReadPortFieldJoinsTheTokensUpToTheComma) {
    OpenText("D ( 12 ) , INPUT * , X Y(3) Z");
    EXPECT_EQ(device->ReadPortField(), "D12");
    EXPECT_EQ(device->NextToken(), "INPUT");
    EXPECT_EQ(device->ReadPortField(), "*");
    EXPECT_EQ(device->ReadPortField(), "XY3Z");  // up to the end of the text
    EXPECT_TRUE(device->AtEnd());
}

TEST_F(TokenReader, OverlongTokenIsCutAndRefused) {
    OpenText("mark " + std::string(1500, 'q') + " word");
    device->SkipTo("mark");
    device->MarkPosition();
    StartCapture();
    const std::string token = device->NextToken();
    EXPECT_EQ(EndCapture(), "Token Too Long !");
    EXPECT_EQ(token, std::string(1023, 'q'));
    EXPECT_EQ(device->parseError, 1);
    EXPECT_EQ(device->NextToken(), "word");
    // The refusal outlives the reset of a later search over the same text.
    device->parseError = 0;
    StartCapture();
    EXPECT_EQ(device->FindFromMark("word"), 1);
    EndCapture();
    EXPECT_EQ(device->parseError, 1);
}

TEST_F(TokenReader, TokenOfExactlyTheLimitIsAccepted) {
    OpenText(std::string(1023, 'w') + " next");
    EXPECT_EQ(device->Expect(std::string(1023, 'W')), 0);
    EXPECT_EQ(device->NextToken(), "next");
}

TEST_F(TokenReader, NoStreamReadsAsTheEnd) {
    EXPECT_TRUE(device->AtEnd());
    EXPECT_EQ(device->NextToken(), "");
    EXPECT_EQ(device->ReadBitString(), 0u);
    EXPECT_EQ(device->parseError, 1);
}

}  // namespace
