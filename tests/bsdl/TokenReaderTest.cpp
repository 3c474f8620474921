// Token operations over the normalised text and their sticky error flag.
#include "bsdl/ReaderFixture.h"

namespace {

using TokenReader = ReaderTest;

// Runs the reader's token operations over short texts and pins what they return, which token
// follows and what they leave in parseError. A test opens a text and then reads through it, so the
// order of its checks matters: a read moves the position that later checks start from. parseError
// outlives the call that set it, which is why the table loops clear it before a row. MarkPosition
// stores a place that FindFromMark and GoToMark go back to.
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
        // With an error still set, Expect returns 1 without comparing, so a row must not inherit
        // the result of the one before it.
        reader->parseError = 0;
        OpenText(c.text);
        StartCapture();
        const int result = reader->Expect(c.word);
        EXPECT_EQ(EndCapture(), c.printed);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(reader->parseError, c.result);
        reader->CloseText();
    }
}

TEST_F(TokenReader, SkipToAndExpectDoNothingOnceAnErrorIsSet) {
    OpenText("a b c");
    reader->parseError = -1;
    EXPECT_EQ(reader->SkipTo("c"), 1);
    // Returns 1 although parseError holds -1 and "zz" is not in the text, so the return value
    // alone does not tell a skipped call from a real mismatch.
    EXPECT_EQ(reader->Expect("zz"), 1);
    EXPECT_EQ(reader->FindFromMark("a"), 0);
    EXPECT_EQ(reader->parseError, -1);
    // NextToken, unlike SkipTo and Expect, still reads while an error is set.
    EXPECT_EQ(reader->NextToken(), "a");  // nothing was read
}

TEST_F(TokenReader, SkipToStopsAfterTheWordOrFailsSilentlyAtTheEnd) {
    OpenText("one Two three");
    EXPECT_EQ(reader->SkipTo("TWO"), 1);
    EXPECT_EQ(reader->NextToken(), "three");
    StartCapture();
    // The failed search uses up the rest of the text and sets the error, but unlike Expect it
    // prints nothing.
    EXPECT_EQ(reader->SkipTo("four"), 0);
    EXPECT_EQ(EndCapture(), "");
    EXPECT_EQ(reader->parseError, 1);
    EXPECT_TRUE(reader->AtEnd());
}

TEST_F(TokenReader, FindFromMarkSearchesFromTheMarkAndClearsTheError) {
    OpenText("X mark B C D");
    reader->SkipTo("mark");
    reader->MarkPosition();
    reader->SkipTo("D");
    // The position is already past D; B is found again because the search starts at the mark.
    EXPECT_EQ(reader->FindFromMark("b"), 1);
    EXPECT_EQ(reader->NextToken(), "C");
    EXPECT_EQ(reader->FindFromMark("X"), 0);  // before the mark
    EXPECT_EQ(reader->parseError, 0);
    EXPECT_TRUE(reader->AtEnd());
    reader->GoToMark();
    EXPECT_FALSE(reader->AtEnd());
    EXPECT_EQ(reader->NextToken(), "B");
}

TEST_F(TokenReader, NextTokenAtTheEndSetsTheError) {
    OpenText("last");
    EXPECT_EQ(reader->NextToken(), "last");
    EXPECT_EQ(reader->parseError, 0);
    // The end shows as an error on the read after the last token, not on the read that returns it.
    EXPECT_EQ(reader->NextToken(), "");
    EXPECT_EQ(reader->parseError, 1);
    EXPECT_TRUE(reader->AtEnd());
}

struct BitStringCase {
    const char* text;     // read after the first token
    uint32_t value;
    uint32_t mask;
    const char* next;     // the token after the string ("" = end)
};

// Value and mask are built side by side: 1x0X gives value 1000 (8) and mask 1010 (10), an X being
// 0 in both. The last row has no closing quote and still reads as 10 without an error.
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
        reader->parseError = 0;
        OpenText(c.text);
        // Takes the opening bracket or quote, since ReadBitString starts behind it.
        reader->NextToken();
        EXPECT_EQ(reader->ReadBitString(), c.value);
        EXPECT_EQ(reader->bitStringMask, c.mask);
        EXPECT_EQ(reader->parseError, 0);
        EXPECT_EQ(reader->NextToken(), c.next);
        reader->CloseText();
    }
}

TEST_F(TokenReader, ReadPortFieldJoinsTheTokensUpToTheComma) {
    OpenText("D ( 12 ) , INPUT * , X Y(3) Z");
    EXPECT_EQ(reader->ReadPortField(), "D12");
    EXPECT_EQ(reader->NextToken(), "INPUT");
    EXPECT_EQ(reader->ReadPortField(), "*");
    EXPECT_EQ(reader->ReadPortField(), "XY3Z");  // up to the end of the text
    EXPECT_TRUE(reader->AtEnd());
}

TEST_F(TokenReader, OverlongTokenIsCutAndRefused) {
    OpenText("mark " + std::string(1500, 'q') + " word");
    reader->SkipTo("mark");
    reader->MarkPosition();
    StartCapture();
    const std::string token = reader->NextToken();
    EXPECT_EQ(EndCapture(), "Token Too Long !");
    EXPECT_EQ(token, std::string(1023, 'q'));
    EXPECT_EQ(reader->parseError, 1);
    // The 477 characters cut off are dropped, not returned as a token of their own.
    EXPECT_EQ(reader->NextToken(), "word");
    // The refusal outlives the reset of a later search over the same text.
    reader->parseError = 0;
    StartCapture();
    EXPECT_EQ(reader->FindFromMark("word"), 1);
    EndCapture();
    EXPECT_EQ(reader->parseError, 1);
}

TEST_F(TokenReader, TokenOfExactlyTheLimitIsAccepted) {
    OpenText(std::string(1023, 'w') + " next");
    EXPECT_EQ(reader->Expect(std::string(1023, 'W')), 0);
    EXPECT_EQ(reader->NextToken(), "next");
}

TEST_F(TokenReader, NoStreamReadsAsTheEnd) {
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_EQ(reader->NextToken(), "");
    EXPECT_EQ(reader->ReadBitString(), 0u);
    EXPECT_EQ(reader->parseError, 1);
}

}  // namespace
