/*
 * Tests how a service answer is read. TXServiceDataFiler::Check takes the text written to its
 * Response and reads the status code and format from the first cgi_status envelope. It unpacks
 * cgi_data into Payload and leaves Response empty. The free helpers are tested on their own:
 * plain-text tag searches, picking a Croatian or English value by language id, the digit-group
 * coding that format 1 uses, and splitting file lists at semicolons.
 */
#include "service/ServiceAnswer.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "install/InstallContext.h"

namespace velmora {
namespace {

struct CheckCase {
  const char* name;
  std::string answer;
  bool result;
  uint8_t status;
  uint8_t format;
  std::string payload;
};

TEST(ServiceDataFiler, CheckReadsTheEnvelopeAndUnpacksThePayload) {
  // Status stays 0 unless the code is 1, 2 or 3, and code 3 is read but makes Check fail; a format
  // above 2 reads as 2 and leaves the body undecoded; a failed decode keeps Format but leaves
  // Status 0 and Payload empty.
  const CheckCase cases[] = {
      {"format 0",
       "<cgi_status><code>1</code><format>0</format></cgi_status><cgi_data>a<b>c</b></cgi_data>",
       true, 1, 0, "a<b>c</b>"},
      {"text around the variants",
       "x\r\n<cgi_status> <code>1</code></cgi_status>\n<cgi_data>v</cgi_data>\r\n", true, 1, 0,
       "v"},
      {"only the first envelope counts",
       "<cgi_status><code>3</code></cgi_status><cgi_status><code>1</code></cgi_status><cgi_data>v</"
       "cgi_data>",
       false, 3, 0, ""},
      {"body holding the closing tag runs to the last one",
       "<cgi_status><code>1</code></cgi_status><cgi_data>a</cgi_data>b</cgi_data>", true, 1, 0,
       "a</cgi_data>b"},
      {"format 7 reads as 2, body unchanged",
       "<cgi_status><code>1</code><format>7</format></cgi_status><cgi_data>3E3F</cgi_data>", true,
       1, 2, "3E3F"},
      {"format 1 decodes digit groups",
       "<cgi_status><code>1</code><format>1</format></cgi_status><cgi_data>3E3F</cgi_data>", true,
       1, 1, "YZ"},
      {"format 1 drops a line feed after the last group",
       "<cgi_status><code>1</code><format>1</format></cgi_status><cgi_data>3E 3F\n</cgi_data>",
       true, 1, 1, "Y Z"},
      {"format 1 with a bad digit fails",
       "<cgi_status><code>1</code><format>1</format></cgi_status><cgi_data>3Z3F</cgi_data>", false,
       0, 1, ""},
      {"code 2 accepts without payload",
       "<cgi_status><code>2</code></cgi_status><cgi_data>ignored</cgi_data>", true, 2, 0, ""},
      {"code 3 is unknown", "<cgi_status><code>3</code></cgi_status>", false, 3, 0, ""},
      {"code 1 without cgi_data", "<cgi_status><code>1</code></cgi_status>", true, 1, 0, ""},
      {"code out of range", "<cgi_status><code>4</code></cgi_status><cgi_data>v</cgi_data>", false,
       0, 0, ""},
      {"code not a number", "<cgi_status><code>one</code></cgi_status><cgi_data>v</cgi_data>",
       false, 0, 0, ""},
      {"no envelope", "<cgi_data>v</cgi_data>", false, 0, 0, ""},
      {"empty answer", "", false, 0, 0, ""},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    TXServiceDataFiler filer;
    filer.Response().WriteBuffer(c.answer.data(), static_cast<int64_t>(c.answer.size()));
    EXPECT_EQ(filer.Check(), c.result);
    EXPECT_EQ(filer.Status, c.status);
    EXPECT_EQ(filer.Format, c.format);
    EXPECT_EQ(filer.Payload, c.payload);
    // Check consumes the answer whether or not it succeeds.
    EXPECT_EQ(filer.Response().Size(), 0);
  }
}

TEST(ServiceAnswer, TagLookupsArePlainTextSearches) {
  const std::string text = "<a>1</a><b><c>2</c></b><a>3</a>";
  EXPECT_EQ(TagValue(text, "a"), "1");
  // A value is the raw text between the first opening tag and the next closing tag, nested tags
  // included; names are case-sensitive.
  EXPECT_EQ(TagValue(text, "b"), "<c>2</c>");
  EXPECT_EQ(TagValue(text, "A"), "");
  EXPECT_EQ(TagValue("<a>open", "a"), "");
  EXPECT_EQ(TagValue("</a><a>", "a"), "");
  // LastTagValue runs from the first opening tag to the last closing tag.
  EXPECT_EQ(LastTagValue(text, "a"), "1</a><b><c>2</c></b><a>3");
  EXPECT_EQ(LastTagValue("</a><a>x", "a"), "");
  EXPECT_EQ(LastTagValue("<a></a>", "a"), "");
}

TEST(ServiceAnswer, LocalizedValuesPickCroatianByPrimaryLanguage) {
  const std::string both = "<t><en>Hello#13#10there</en><hr>Bok</hr></t>";
  const std::string hrOnly = "<t><hr>Bok</hr></t>";
  const std::string neither = "<t>Plain#13#10text</t>";
  struct Case {
    uint32_t lgid;
    std::string both, hrOnly;
  } cases[] = {
      {9, "Hello\r\nthere", "<hr>Bok</hr>"},
      {26, "Bok", "Bok"},
      {1050, "Bok", "Bok"},
      {0x041A + 0x0100, "Bok", "Bok"},  // another Croatian sublanguage
      {0x0409, "Hello\r\nthere", "<hr>Bok</hr>"},
  };
  // 26, 1050 (0x041A) and 0x051A share the low byte 0x1A and pick <hr>; 9 and 0x0409 pick <en>, or
  // get the raw inner text when there is none; #13#10 in a value becomes CRLF.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lgid);
    EXPECT_EQ(LocalizedTagValue(both, "t", c.lgid), c.both);
    EXPECT_EQ(LocalizedTagValue(hrOnly, "t", c.lgid), c.hrOnly);
    EXPECT_EQ(LocalizedTagValue(neither, "t", c.lgid), "Plain\r\ntext");
  }
  EXPECT_EQ(LocalizedTagValue(both, "missing", 26), "");

  // Without a language: the install language.
  EXPECT_EQ(LocalizedTagValue(both, "t"), "Hello\r\nthere");
  // InstallLgID is process-wide, so the test ends by setting it to 9.
  InstallContext().InstallLgID = 26;
  EXPECT_EQ(LocalizedTagValue(both, "t"), "Bok");
  InstallContext().InstallLgID = 9;
}

TEST(ServiceAnswer, DigitGroupsRoundTripTheCharactersTheyCover) {
  EXPECT_EQ(DecodeDigitGroups("3E3F"), "YZ");
  EXPECT_EQ(DecodeDigitGroups("3E3F3"), "YZ");   // a lone last byte is dropped
  EXPECT_EQ(DecodeDigitGroups("OO"), "\u0270");  // 624, the largest group
  // Control characters and spaces between groups pass through unchanged.
  EXPECT_EQ(DecodeDigitGroups("3E\b\r\n 3F"), "Y\b\r\n Z");
  // Lower-case digits are rejected with invalid_argument.
  EXPECT_THROW(DecodeDigitGroups("3e"), std::invalid_argument);

  const std::string text = "Dobrodošli, čitač!\r\nĐurđa ćevap";
  const std::string encoded = EncodeDigitGroups(text);
  // Croatian letters and a trailing line feed survive a round trip.
  EXPECT_EQ(DecodeDigitGroups(encoded), text);
  EXPECT_EQ(DecodeDigitGroups(EncodeDigitGroups("end with a line feed\n")),
            "end with a line feed\n");
  // Characters without a group throw, as do the byte strings below that are not valid UTF-8: a cut
  // sequence, a stray continuation, overlong forms, a UTF-16 surrogate, a lead byte past U+10FFFF
  // and FF.
  EXPECT_THROW(EncodeDigitGroups("\u20AC"), std::invalid_argument);  // 8364 has no group
  // Not UTF-8: cut short, a stray continuation byte, and longer forms of
  // characters that have a shorter one (E0 87 A0 would come back as C7 A0).
  for (const char* bad : {"\xC3", "\x80", "\xC1\x81", "\xE0\x87\xA0", "\xF0\x80\x81\x81",
                          "\xED\xA0\x80", "\xF5\x80\x80\x80", "\xFF"})
    EXPECT_THROW(EncodeDigitGroups(bad), std::invalid_argument) << bad;
}

TEST(ServiceAnswer, FileListsSplitAtEverySemicolon) {
  using List = std::vector<std::string>;
  EXPECT_EQ(SplitFileList("a;b"), (List{"a", "b"}));
  // Every semicolon ends an item, so a trailing one yields an empty last item, and an empty string
  // yields a single empty item.
  EXPECT_EQ(SplitFileList("a;"), (List{"a", ""}));
  EXPECT_EQ(SplitFileList(";;"), (List{"", "", ""}));
  EXPECT_EQ(SplitFileList(""), (List{""}));
}

}  // namespace
}  // namespace velmora
