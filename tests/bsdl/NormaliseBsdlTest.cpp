// The normaliser's two passes, its corner cases and the safe handling of its temporary files.
#include "bsdl/ReaderFixture.h"
#include "support/CaseName.h"

namespace {

// Checks how BSDL source becomes the token text that the reader consumes. A table pairs small
// inputs with the exact bytes after each pass: the first strips comments and sets separators
// apart, the second writes tokens each followed by one blank and joins string pieces.
// NormaliseBsdl goes from a file into memory, and WriteNormalisedCopies then puts both texts on
// disk, so the other tests can look at each call alone: a source that cannot be read, copy names
// already taken, and text that outlives its copies.
struct NormaliseCase {
    const char* what;
    std::string input;
    std::string pass1;  // expected "bsdl1.tmp"
    std::string pass2;  // expected "bsdl2.tmp", the token stream
};

// Bytes are traced one by one here: "A;\r\nB" becomes "A ;   B" because the separator brings one
// blank and the carriage return and line feed turn into one each. The second pass then reduces
// such runs to a single blank. It also drops a quote, an & and a quote in a row, so "10" & "01"
// ends as one string of two tokens; a dropped quote cannot open the next such triple.
const NormaliseCase kNormaliseCases[] = {
    {"comment swallows its line end", "A--note\nB", "AB", "AB "},
    {"blank before comment keeps tokens apart", "A --note\nB", "A B", "A B "},
    {"separator after a comment gets no blank before it", "A--note\n;", "A;", "A; "},
    {"assignment splits into two separators", "x:=y", "x : = y", "x : = y "},
    {"parenthesised bits and comma", "(11111111),", "( 11111111 ) ,", "( 11111111 ) , "},
    {"adjacent separators parted by one blank", "((", "( (", "( ( "},
    {"tab splits letters", "A\tB", "A B", "A B "},
    {"carriage return splits letters", "A\rB", "A B", "A B "},
    {"byte above 0x7F splits letters", "A\xE9" "B", "A B", "A B "},
    {"byte 0x7F stays inside a token", "A\x7F" "B", "A\x7F" "B", "A\x7F" "B "},
    {"a tab after a separator counts as not a blank", "(\t", "( \t", "( "},
    {"last byte written unchanged", "A\x01", "A\x01", "A\x01 "},
    {"control byte before a separator becomes the blank", "A\t(", "A (", "A ( "},
    {"CRLF lines", "A;\r\nB", "A ;   B", "A ; B "},
    {"comment at the end without line feed leaves nothing", "A B --tail", "A B ", "A B "},
    {"comment right at the end after its line feed", "A--x\n", "A", "A "},
    {"double dash inside a string starts a comment", "\"a--b\"\nc", "\" ac", "\" ac "},
    {"empty file", "", "", ""},
    {"three pieces with comments after each &",
     "\"10\" & -- one\n  \"01\" & -- two\n\"11\";",
     "\" 10 \" &   \" 01 \" & \" 11 \" ;", "\" 10 01 11 \" ; "},
    {"a left-out token takes no part in a later triple", "x \" & \" & \" y",
     "x \" & \" & \" y", "x & \" y "},
};

// Keeps failure reports readable: the case's description instead of its bytes.
void PrintTo(const NormaliseCase& c, std::ostream* os) { *os << c.what; }

class NormaliseTable : public ReaderTest, public ::testing::WithParamInterface<NormaliseCase> {};

TEST_P(NormaliseTable, BothPasses) {
    const NormaliseCase& c = GetParam();
    WriteFile("in.bsd", c.input);
    NormalisedBsdl text;
    ASSERT_EQ(NormaliseBsdl("in.bsd", text), 0);
    EXPECT_EQ(text.separated, c.pass1) << c.what;
    EXPECT_EQ(text.tokens, c.pass2) << c.what;
    // The copies on disk hold the same bytes.
    ASSERT_EQ(WriteNormalisedCopies(text), 0);
    EXPECT_EQ(ReadFile("bsdl1.tmp"), c.pass1) << c.what;
    EXPECT_EQ(ReadFile("bsdl2.tmp"), c.pass2) << c.what;
}

// The prefix puts a slash into the suite name, Corners/NormaliseTable, which the fixture turns
// into an underscore to get a single directory name.
INSTANTIATE_TEST_SUITE_P(Corners, NormaliseTable, ::testing::ValuesIn(kNormaliseCases), CaseName());

using NormaliseFiles = ReaderTest;

TEST_F(NormaliseFiles, MissingSourceOrADirectoryGivesNone) {
    NormalisedBsdl text;
    // Result 1 means that no text was produced. No copies can appear either, since writing them is
    // a separate call.
    EXPECT_EQ(NormaliseBsdl("no-such.bsd", text), 1);
    std::filesystem::create_directory("dir.bsd");
    EXPECT_EQ(NormaliseBsdl("dir.bsd", text), 1);
    EXPECT_FALSE(std::filesystem::exists("bsdl1.tmp"));
    EXPECT_FALSE(std::filesystem::exists("bsdl2.tmp"));
}

#ifndef _WIN32  // symbolic links need rights that a Windows user lacks
// A link standing at a copy's name must itself give way to a regular file. Opening the name for
// writing would follow the link and overwrite the target, so the targets' contents are compared as
// well.
TEST_F(NormaliseFiles, PlantedLinksAreReplacedNotWrittenThrough) {
    WriteFile("victim1", "keep me 1");
    WriteFile("victim2", "keep me 2");
    std::filesystem::create_symlink("victim1", "bsdl1.tmp");
    std::filesystem::create_symlink("victim2", "bsdl2.tmp");
    WriteFile("in.bsd", "entity E is");
    NormalisedBsdl text;
    ASSERT_EQ(NormaliseBsdl("in.bsd", text), 0);
    ASSERT_EQ(WriteNormalisedCopies(text), 0);
    EXPECT_EQ(ReadFile("victim1"), "keep me 1");
    EXPECT_EQ(ReadFile("victim2"), "keep me 2");
    EXPECT_FALSE(std::filesystem::is_symlink("bsdl1.tmp"));
    EXPECT_FALSE(std::filesystem::is_symlink("bsdl2.tmp"));
    EXPECT_EQ(ReadFile("bsdl2.tmp"), "entity E is ");
}
#endif

TEST_F(NormaliseFiles, ExistingFilesAreReplacedWhole) {
    // The old contents are far longer than the new ones, so overwriting in place without
    // truncation would leave a tail of Q behind.
    WriteFile("bsdl1.tmp", std::string(5000, 'Q'));
    WriteFile("bsdl2.tmp", std::string(5000, 'Q'));
    WriteFile("in.bsd", "a;b");
    NormalisedBsdl text;
    ASSERT_EQ(NormaliseBsdl("in.bsd", text), 0);
    ASSERT_EQ(WriteNormalisedCopies(text), 0);
    EXPECT_EQ(ReadFile("bsdl1.tmp"), "a ; b");
    EXPECT_EQ(ReadFile("bsdl2.tmp"), "a ; b ");
    // Nothing of the temporary names is left beside them.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        (void)entry;
        ++entries;
    }
    // The three are in.bsd and the two copies; a leftover temporary file would make a fourth.
    EXPECT_EQ(entries, 3);
}

TEST_F(NormaliseFiles, TextIsNotChangedByAnotherRunReplacingTheFiles) {
    WriteFile("in.bsd", "first text");
    NormalisedBsdl text;
    ASSERT_EQ(NormaliseBsdl("in.bsd", text), 0);
    ASSERT_EQ(WriteNormalisedCopies(text), 0);
    // Another run in the same directory replaces both files.
    WriteFile("other.bsd", "second");
    NormalisedBsdl other;
    ASSERT_EQ(NormaliseBsdl("other.bsd", other), 0);
    ASSERT_EQ(WriteNormalisedCopies(other), 0);
    // The reader takes its tokens from the text in memory, so it still gives "first text" while
    // the file on disk already holds "second ".
    reader->SetText(std::move(text));
    EXPECT_EQ(reader->NextToken(), "first");
    EXPECT_EQ(reader->NextToken(), "text");
    EXPECT_EQ(ReadFile("bsdl2.tmp"), "second ");
}

TEST_F(NormaliseFiles, UncreatableCopyIsReportedAndLeavesTheNameAlone) {
    // A directory cannot be replaced by a file, which makes the second copy fail without any
    // change to access rights.
    std::filesystem::create_directory("bsdl2.tmp");
    WriteFile("in.bsd", "x");
    NormalisedBsdl text;
    ASSERT_EQ(NormaliseBsdl("in.bsd", text), 0);
    EXPECT_EQ(WriteNormalisedCopies(text), 1);
    EXPECT_TRUE(std::filesystem::is_directory("bsdl2.tmp"));
}

// Token lines: each token knows the line of the file it starts on, through comments, CRLF
// line ends and strings joined over several lines.
TEST_F(NormaliseFiles, TokensKnowTheirLines) {
    WriteFile("in.bsd", "a b -- c\r\n\r\nd \"1\" &\n  \"2\";\n-- x\ne");
    NormalisedBsdl text;
    ASSERT_EQ(NormaliseBsdl("in.bsd", text), 0);
    EXPECT_EQ(text.tokens, "a b d \" 1 2 \" ; e ");
    std::string lines;
    for (size_t i = 0; i < text.tokenStarts.size(); ++i)
        lines += text.tokens.substr(text.tokenStarts[i], 1) + std::to_string(text.tokenLines[i]) + " ";
    EXPECT_EQ(lines, "a1 b1 d3 \"3 13 24 \"4 ;4 e6 ");
    EXPECT_EQ(text.LineAt(0), 1);
    // An offset at the very end belongs to the last token's line, so an error met at the end of
    // the text still has a line; a text without tokens gives 0.
    EXPECT_EQ(text.LineAt(text.tokens.size()), 6);
    EXPECT_EQ(NormalisedBsdl().LineAt(0), 0);
}

}  // namespace
