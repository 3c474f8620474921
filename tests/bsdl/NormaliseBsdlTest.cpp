// The normaliser's two passes, its corner cases and the safe handling of its temporary files.
#include <sys/stat.h>

#include "bsdl/ReaderFixture.h"

namespace {

struct NormaliseCase {
    const char* what;
    std::string input;
    std::string pass1;  // expected "bsdl1.tmp"
    std::string pass2;  // expected "bsdl2.tmp", the token stream
};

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
    std::FILE* stream = NormaliseBsdl("in.bsd");
    ASSERT_NE(stream, nullptr);
    std::string fromStream;
    for (int ch; (ch = std::fgetc(stream)) != EOF;) fromStream.push_back(static_cast<char>(ch));
    std::fclose(stream);
    EXPECT_EQ(ReadFile("bsdl1.tmp"), c.pass1) << c.what;
    EXPECT_EQ(ReadFile("bsdl2.tmp"), c.pass2) << c.what;
    EXPECT_EQ(fromStream, c.pass2) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Corners, NormaliseTable, ::testing::ValuesIn(kNormaliseCases));

using NormaliseFiles = ReaderTest;

TEST_F(NormaliseFiles, MissingSourceGivesNoneAndCreatesNothing) {
    EXPECT_EQ(NormaliseBsdl("no-such.bsd"), nullptr);
    EXPECT_FALSE(std::filesystem::exists("bsdl1.tmp"));
    EXPECT_FALSE(std::filesystem::exists("bsdl2.tmp"));
}

#ifndef _WIN32  // symbolic links need rights that a Windows user lacks
TEST_F(NormaliseFiles, PlantedLinksAreReplacedNotWrittenThrough) {
    WriteFile("victim1", "keep me 1");
    WriteFile("victim2", "keep me 2");
    std::filesystem::create_symlink("victim1", "bsdl1.tmp");
    std::filesystem::create_symlink("victim2", "bsdl2.tmp");
    WriteFile("in.bsd", "entity E is");
    std::FILE* stream = NormaliseBsdl("in.bsd");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
    EXPECT_EQ(ReadFile("victim1"), "keep me 1");
    EXPECT_EQ(ReadFile("victim2"), "keep me 2");
    EXPECT_FALSE(std::filesystem::is_symlink("bsdl1.tmp"));
    EXPECT_FALSE(std::filesystem::is_symlink("bsdl2.tmp"));
    EXPECT_EQ(ReadFile("bsdl2.tmp"), "entity E is ");
}
#endif

TEST_F(NormaliseFiles, ExistingFilesAreOverwritten) {
    WriteFile("bsdl1.tmp", std::string(5000, 'Q'));
    WriteFile("bsdl2.tmp", std::string(5000, 'Q'));
    WriteFile("in.bsd", "a;b");
    std::FILE* stream = NormaliseBsdl("in.bsd");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
    EXPECT_EQ(ReadFile("bsdl1.tmp"), "a ; b");
    EXPECT_EQ(ReadFile("bsdl2.tmp"), "a ; b ");
}

TEST_F(NormaliseFiles, StreamIsNotChangedByAnotherRunReplacingTheFile) {
    WriteFile("in.bsd", "first text");
    std::FILE* stream = NormaliseBsdl("in.bsd");
    ASSERT_NE(stream, nullptr);
    // Another run in the same directory replaces both files.
    WriteFile("other.bsd", "second");
    std::FILE* other = NormaliseBsdl("other.bsd");
#ifdef _WIN32
    // Windows keeps the name of an open file: the other run cannot replace it and gets nothing.
    EXPECT_EQ(other, nullptr);
    device->tokenStream = stream;
    EXPECT_EQ(device->NextToken(), "first");
    EXPECT_EQ(device->NextToken(), "text");
#else
    ASSERT_NE(other, nullptr);
    std::fclose(other);
    device->tokenStream = stream;
    EXPECT_EQ(device->NextToken(), "first");
    EXPECT_EQ(device->NextToken(), "text");
    EXPECT_EQ(ReadFile("bsdl2.tmp"), "second ");
#endif
}

TEST_F(NormaliseFiles, UncreatableTemporaryFileGivesNone) {
    std::filesystem::create_directory("bsdl2.tmp");
    WriteFile("in.bsd", "x");
    EXPECT_EQ(NormaliseBsdl("in.bsd"), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory("bsdl2.tmp"));
}

}  // namespace
