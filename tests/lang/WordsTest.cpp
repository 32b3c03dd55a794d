/*
 * Tests the word file format. ParseWords reads key=text lines from bytes whose encoding, UTF-8 or
 * UTF-16, is chosen by any byte order mark, and TextToUtf8 does the decoding. FormatWords writes
 * the same form back. CompileWordsSource is the strict reader: it stops at the first bad line with
 * a numbered error and puts key 1, holding the language, first.
 */
#include "lang/Words.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(WordsTest, ReadsKeysAsHexadecimalAndSkipsLinesThatNameNoKey) {
  // Only names of 1 to 8 hexadecimal digits that are not zero survive, in either case. Spaces
  // around the key are trimmed, but the text keeps its own (" 1 =  9" gives key 1 and "  9"). The
  // text is everything after the first equals sign, and the last line needs no line ending.
  const std::vector<TXLgWord> words = ParseWords(
      "8100BEF5=Cancel\r\n"
      "00000000=zero is no key\r\n"
      "0=zero again\r\n"
      "G100BEF5=not hexadecimal\r\n"
      "$8100=already prefixed\r\n"
      "123456789=more than 32 bits\r\n"
      "=no name\r\n"
      "81002000 without equals sign\r\n"
      "# 81002000=a comment\r\n"
      "\r\n"
      " 1 =  9\n"
      "ffffffff=a=b\n"
      "8100257F=");
  const std::vector<TXLgWord> expected = {
      {0x8100BEF5, "Cancel"}, {1, "  9"}, {0xFFFFFFFF, "a=b"}, {0x8100257F, ""}};
  EXPECT_EQ(words, expected);
}

TEST(WordsTest, KeepsDuplicatesInFileOrder) {
  // ParseWords keeps both entries; it is CompileWordsSource that treats a repeated key as an
  // error.
  const std::vector<TXLgWord> words = ParseWords("2=first\r\n2=second\r\n");
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].Text, "first");
  EXPECT_EQ(words[1].Text, "second");
}

TEST(WordsTest, ByteOrderMarkSelectsTheEncoding) {
  struct Case {
    const char* name;
    // A std::string rather than a const char*, so the UTF-16 rows can carry their zero bytes.
    // Those rows pass an explicit length of 26.
    std::string bytes;
  };
  // "2=Hrvatski č" in each encoding; č is U+010D.
  const Case cases[] = {
      {"no mark", "2=Hrvatski \xC4\x8D"},
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "2=Hrvatski \xC4\x8D"},
      {"UTF-16 LE", std::string("\xFF\xFE"
                                "2\0=\0H\0r\0v\0a\0t\0s\0k\0i\0 \0\x0D\x01",
                                26)},
      {"UTF-16 BE", std::string("\xFE\xFF"
                                "\0"
                                "2\0=\0H\0r\0v\0a\0t\0s\0k\0i\0 \x01\x0D",
                                26)},
  };
  for (const Case& c : cases) {
    const std::vector<TXLgWord> words = ParseWords(c.bytes);
    ASSERT_EQ(words.size(), 1u) << c.name;
    // Every encoding gives the same UTF-8 text, with the mark left out.
    EXPECT_EQ(words[0].Text, "Hrvatski \xC4\x8D") << c.name;
  }
}

TEST(WordsTest, InvalidBytesBecomeReplacementCharacters) {
  // Each invalid byte becomes one U+FFFD, including a lead byte cut off at the end of the text.
  EXPECT_EQ(TextToUtf8("a\xFF"
                       "b\xC4"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  // An encoded surrogate is rejected byte by byte, giving three replacement characters rather than
  // one.
  EXPECT_EQ(TextToUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
  // A UTF-16 surrogate pair is one character; a lone one is replaced.
  EXPECT_EQ(TextToUtf8(std::string("\xFF\xFE\x3D\xD8\x00\xDE\x3D\xD8", 8)),
            "\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(WordsTest, FormatsKeysAsEightUpperCaseDigitsAndReadsBack) {
  const std::vector<TXLgWord> words = {{1, "26"}, {0x8100BEF5, "Odustani"}};
  const std::string text = FormatWords(words);
  // Keys are written as eight upper-case hexadecimal digits, and every line ends in CRLF, the last
  // one included.
  EXPECT_EQ(text, "00000001=26\r\n8100BEF5=Odustani\r\n");
  EXPECT_EQ(ParseWords(text), words);
}

TEST(WordsTest, SourceWithCommentsCompilesToTheWordsAndGainsKeyOne) {
  std::vector<TXLgWord> words;
  std::string error;
  // The leading UTF-8 mark, comment lines (indented or not) and blank lines are skipped. Key 1,
  // carrying the language passed in (9), goes first.
  ASSERT_TRUE(
      CompileWordsSource("\xEF\xBB\xBF# comment\r\n\r\n8100BEF5=Cancel\n  # indented\n"
                         "2=en\n",
                         9, words, error))
      << error;
  const std::vector<TXLgWord> expected = {{1, "9"}, {0x8100BEF5, "Cancel"}, {2, "en"}};
  EXPECT_EQ(words, expected);
}

TEST(WordsTest, SourceErrorsNameTheLine) {
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"1=9\n8100BEF5 Cancel\n", "line 2: no \"=\" between key and text"},
      {"# x\nG1=y\n", "line 2: \"G1\" is not a key (1 to 8 hexadecimal digits, not 0)"},
      {"0=zero\n", "line 1: \"0\" is not a key (1 to 8 hexadecimal digits, not 0)"},
      {"2=a\n\n2=b\n", "line 3: the key is given already in line 1"},
      {"1=26\n", "line 1: key 1 says language 26, not 9"},
      {"2=Caf\xE9\n", "the text is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    std::vector<TXLgWord> words;
    std::string error;
    // On failure the error names the line. Invalid UTF-8 is the exception: it is reported for the
    // text as a whole.
    EXPECT_FALSE(CompileWordsSource(c.source, 9, words, error)) << c.source;
    EXPECT_EQ(error, c.error) << c.source;
  }
}

}  // namespace
}  // namespace velmora
