/*
 * Checks the writers of TXHTTPParamsService, which collect name=value pairs as POST lines or as a
 * GET query. They also add standard parameters, taken from a source callback or, without one, from
 * the language table and the process locale. RegisterNetworkServices must put the service and the
 * server list into a TXServiceManager. TNxHTTP::EncodeForm must percent-encode lines into a form
 * body.
 */
#include "service/ParamsWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "lang/LgTable.h"
#include "lang/Locale.h"
#include "service/Http.h"
#include "service/NetworkServices.h"

namespace velmora {
namespace {

// The source's values; 26 and 0x041A come out as four lowercase hex digits, "001a" and "041a".
TXStandardParams CroatianUser(int32_t width, int32_t height) {
  TXStandardParams v;
  v.LgID = 26;
  v.LgIso = "hr";
  v.UserLgID = 0x041A;
  v.UserIsoLgCountry = "hr-HR";
  v.ScreenWidth = width;
  v.ScreenHeight = height;
  v.VersionText = "5.3.0.7";
  return v;
}

TEST(ParamsWriter, WritersCollectPairsInOrderWithoutEscaping) {
  TXHTTPParamsService service;
  TXStrings lines = {"old=1"};
  // PostWriterAppend keeps the lines already present and stores values as given, space included.
  service.PostWriterAppend(lines)->Add("a", "x y").Add("a", "2");
  EXPECT_EQ(lines, (TXStrings{"old=1", "a=x y", "a=2"}));

  // PostWriterFor starts the same list over, dropping "old=1".
  auto writer = service.PostWriterFor(lines);
  writer->Add("app", "vm").Add("ver", "5.3");
  EXPECT_EQ(lines, (TXStrings{"app=vm", "ver=5.3"}));
  // POST text ends every pair with CRLF, while GET text joins pairs with & and passes a value of
  // "&" through unescaped.
  EXPECT_EQ(writer->Text(), "app=vm\r\nver=5.3\r\n");

  EXPECT_EQ(service.NewPostWriterFrom("first=0")->Add("b", "1").Text(), "first=0\r\nb=1\r\n");
  EXPECT_EQ(service.NewPostWriter()->Text(), "");
  EXPECT_EQ(service.NewGetWriter()->Add("a", "1").Add("b", "&").Text(), "a=1&b=&");
  EXPECT_EQ(service.NewGetWriterFrom("q=0")->Add("a", "1").Text(), "q=0&a=1");
}

TEST(ParamsWriter, StandardParametersComeFromTheSource) {
  TXHTTPParamsService service([] { return CroatianUser(1920, 1080); });
  EXPECT_EQ(service.NewGetWriter()->AddStandard().AddVersion().Text(),
            "lg=001a&lgiso=hr&loc=041a&locp=001a&lociso=hr-HR&scr=1920x1080&scrr=7"
            "&version=5.3.0.7");
  EXPECT_EQ(service.NewGetWriter()->AddApplication("vm", "5.3", "setup").Text(),
            "app=vm&release=5.3&cgi=setup&lg=001a&lgiso=hr&loc=041a&locp=001a&lociso=hr-HR");

  // A zero width or height leaves the screen pairs out entirely.
  for (auto [w, h] : {std::pair{0, 768}, std::pair{1024, 0}}) {
    TXHTTPParamsService noScreen([w, h] { return CroatianUser(w, h); });
    EXPECT_EQ(noScreen.NewGetWriter()->AddScreen().Text(), "");
  }
  TXHTTPParamsService square([] { return CroatianUser(1024, 1024); });
  EXPECT_EQ(square.NewGetWriter()->AddScreen().Text(), "scr=1024x1024&scrr=0");
}

TEST(ParamsWriter, WithoutASourceTheLanguageTableAndTheUserLocaleAnswer) {
  const char* before = std::getenv("LC_ALL");
  const std::string saved = before ? before : "";
  ::setenv("LC_ALL", "hr_HR.UTF-8", 1);
  CVLocale().Initialize();
  TMemoryStream words;
  // Entries 1 and 2 of the word table supply lg and lgiso when no source is given.
  const std::string text = "00000001=26\r\n00000002=hr\r\n";
  words.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  ProcessLg().LoadWords(words, true);

  TXHTTPParamsService service;
  EXPECT_EQ(service.NewGetWriter()->AddStandard().Text(),
            "lg=001a&lgiso=hr&loc=041a&locp=001a&lociso=hr-HR");

  ProcessLg().ClearData();
  if (before) {
    ::setenv("LC_ALL", saved.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
  CVLocale().Initialize();
}

TEST(ParamsWriter, NetworkRegistryHoldsTheServiceAndTheServerList) {
  TXServiceManager manager;
  RegisterNetworkServices(manager);
  ASSERT_TRUE(manager.GetService<IXHTTPParamsService>());
  const TXServers* servers = manager.FindObject<TXServers>();
  ASSERT_NE(servers, nullptr);
  EXPECT_EQ(servers->Count(), 5);
  EXPECT_EQ(servers->Items(0)->HostName, "setup.velmora.example");
  EXPECT_EQ(servers->Text().substr(0, 23), "setup.velmora.example\r\n");
}

TEST(FormEncoding, EncodesEachPairAndSkipsLinesWithoutAName) {
  EXPECT_EQ(TNxHTTP::EncodeForm({"app=vm", "ver=5.3"}), "app=vm&ver=5.3");
  // Lines with an empty name or no '=' are skipped; only the first '=' splits a line, so a later
  // one is encoded.
  EXPECT_EQ(TNxHTTP::EncodeForm({"=skipped", "no equals", "a=x y+z%", "b=c=d"}),
            "a=x+y%2Bz%25&b=c%3Dd");
  // *, -, . and _ stay as they are but ~ is encoded, and é is sent as its two UTF-8 bytes.
  EXPECT_EQ(TNxHTTP::EncodeForm({"n*-._~=é/\t"}), "n*-._%7E=%C3%A9%2F%09");
  EXPECT_EQ(TNxHTTP::EncodeForm({"empty="}), "empty=");
  EXPECT_EQ(TNxHTTP::EncodeForm({}), "");
}

}  // namespace
}  // namespace velmora
