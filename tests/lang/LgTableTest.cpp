/*
 * Tests the language table: loading key=text lines, lookup, the table identifier and code, binary
 * items, pattern formatting, and the listener registry that re-texts the interface. Only the
 * process table notifies listeners, and it does so only while its NotifyFlag is set. Notification
 * can be suspended and later resumed, and resuming can optionally deliver one round. Each test
 * starts and ends with an empty process table, and TearDown removes the fixture's listeners by
 * owner.
 */
#include "lang/LgTable.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "LangFiles.h"
#include "lang/LgListeners.h"

namespace velmora {
namespace {

using testing::ResetProcessLanguage;

TMemoryStream Text(const std::string& s) {
  return testing::StreamOf(s);
}

class LgTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessLanguage(); }
  void TearDown() override {
    UnregisterLgListeners(this);
    ResetProcessLanguage();
  }
};

// Keys are hexadecimal. The first line with a key answers lookups, though both lines are counted,
// and an unknown key gives an empty text.
TEST_F(LgTableTest, FirstOfTwoEqualKeysAnswersAndMissingKeysAreEmpty) {
  auto table = New<TXLg>();
  TMemoryStream words = Text("8100BEF5=Cancel\r\n8100BEF5=Second\r\n");
  table->LoadWords(words, true);
  EXPECT_EQ(table->LgText(0x8100BEF5), "Cancel");
  EXPECT_EQ(table->LgText(0x8100257F), "");
  EXPECT_EQ(table->WordCount(), 2);
  // Appending keeps the earlier pair in front.
  TMemoryStream more = Text("8100BEF5=Third\r\n8100257F=Back\r\n");
  table->LoadWords(more, true);
  EXPECT_EQ(table->LgText(0x8100BEF5), "Cancel");
  EXPECT_EQ(table->LgText(0x8100257F), "Back");
}

TEST_F(LgTableTest, LineBreakMarksBecomeLineBreaksOnlyBelowTheHighBit) {
  auto table = New<TXLg>();
  // The #13#10 mark becomes CR LF only for keys below 0x80000000. 8100BEF5 has the high bit set,
  // so it keeps the mark as written.
  TMemoryStream words =
      Text("1=one#13#10two#13#10\r\n8100BEF5=one#13#10two\r\n7FFFFFFF=#13#10\r\n");
  table->LoadWords(words, true);
  EXPECT_EQ(table->LgText(1), "one\r\ntwo\r\n");
  EXPECT_EQ(table->LgText(0x8100BEF5), "one#13#10two");
  EXPECT_EQ(table->LgText(0x7FFFFFFF), "\r\n");
}

TEST_F(LgTableTest, TableIdentifierIsKeyOneInDecimal) {
  struct Case {
    const char* words;
    uint32_t id;
    const char* code;
  };
  // Key 1, read as a decimal number, gives the identifier. Text that isn't a plain non-negative
  // number, or no key 1 at all, gives 0. The code is the identifier as four lowercase hex digits:
  // 1050 is 0x41a, giving 041a.
  for (const Case& c :
       {Case{"1=26", 26, "001a"}, Case{"1=9", 9, "0009"}, Case{"1=1050", 1050, "041a"},
        Case{"1=x9", 0, "0000"}, Case{"1=-9", 0, "0000"}, Case{"2=9", 0, "0000"}}) {
    auto table = New<TXLg>();
    TMemoryStream words = Text(c.words);
    table->LoadWords(words, true);
    EXPECT_EQ(table->LgTableID(), c.id) << c.words;
    EXPECT_EQ(table->LgCode(), c.code) << c.words;
  }
}

TEST_F(LgTableTest, LoadingWithoutRewindReadsFromThePosition) {
  auto table = New<TXLg>();
  TMemoryStream words = Text("2=skipped\r\n3=read\r\n");
  // Position 11 is just past "2=skipped" and its CR LF (9 + 2 bytes), so only key 3 is read.
  words.SetPosition(11);
  table->LoadWords(words, false);
  EXPECT_EQ(table->LgText(2), "");
  EXPECT_EQ(table->LgText(3), "read");
}

TEST_F(LgTableTest, OnlyTheProcessTableNotifiesAndOnlyWithItsFlag) {
  int calls = 0;
  RegisterLgListener(TXLgListener(this, nullptr, [&] { ++calls; }));
  // Registering calls the listener once straight away.
  ASSERT_EQ(calls, 1);

  auto other = New<TXLg>();
  TMemoryStream words = Text("2=x\r\n");
  // A table other than ProcessLg loads without notifying.
  other->LoadWords(words, true);
  EXPECT_EQ(calls, 1);

  ProcessLg().LoadWords(words, true);
  EXPECT_EQ(calls, 2);
  ProcessLg().NotifyFlag = false;
  // With NotifyFlag false the load is silent.
  ProcessLg().LoadWords(words, true);
  EXPECT_EQ(calls, 2);

  // Assigning into the process table notifies and takes the source's flag.
  other->NotifyFlag = true;
  // Assigning notifies once, even though ProcessLg's own flag was false before, and it copies the
  // words along with the flag.
  ProcessLg().Assign(other.get());
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(ProcessLg().NotifyFlag);
  EXPECT_EQ(ProcessLg().WordCount(), 1);
  EXPECT_EQ(LgText(2), "x");
}

TEST_F(LgTableTest, BinaryItemsAreAddedWithTheirDataAndCleared) {
  auto table = New<TXLg>();
  TMemoryStream png = Text("\x89PNG");
  EXPECT_TRUE(table->AddBinaryItem(".png", png, "flag"));
  ASSERT_EQ(table->BinaryItems().Count(), 1);
  EXPECT_EQ(table->BinaryItems().Items(0)->Name, "flag");
  EXPECT_EQ(table->BinaryItems().Items(0)->Stream().DataClass, ".png");
  EXPECT_EQ(table->BinaryItems().Items(0)->Stream().DataStream().ToString(), "\x89PNG");

  // A stream that cannot be read leaves no item behind.
  class TBrokenStream : public TMemoryStream {
    int64_t Read(void*, int64_t) override { throw EStreamError("disk gone"); }
  } broken;
  broken.SetSize(4);
  // The failed add returns false and leaves the count at 1.
  EXPECT_FALSE(table->AddBinaryItem(".png", broken, "broken"));
  EXPECT_EQ(table->BinaryItems().Count(), 1);

  // ClearData removes the items as well as the words.
  table->ClearData();
  EXPECT_EQ(table->BinaryItems().Count(), 0);
  EXPECT_EQ(table->WordCount(), 0);
}

TEST_F(LgTableTest, PatternsTakeArgumentsInOrderAndNeverReadThemAsPatterns) {
  // Argument text is inserted as is: the %s inside /opt/%s is not filled in again.
  EXPECT_EQ(FormatLgPattern("Setup will install %s in %s.", {"Velmora", "/opt/%s"}),
            "Setup will install Velmora in /opt/%s.");
  // %% gives a single %, and a %s with no argument left becomes empty.
  EXPECT_EQ(FormatLgPattern("100%% of %s, then %s", {"a"}), "100% of a, then ");
  // A lone trailing % stays, and extra arguments are dropped.
  EXPECT_EQ(FormatLgPattern("no arguments%", {"dropped"}), "no arguments%");
  TMemoryStream words = Text("86008B5A=Mapu %s nije moguće stvoriti.\r\n");
  ProcessLg().LoadWords(words, true);
  // LgFormat looks the pattern up in the process table and then formats it.
  EXPECT_EQ(LgFormat(0x86008B5A, {"/opt/velmora"}), "Mapu /opt/velmora nije moguće stvoriti.");
}

class LgListenerTest : public LgTableTest {};

TEST_F(LgListenerTest, ListenerRegisteredWhileSuspendedWaitsForTheNextNotification) {
  int calls = 0;
  // A listener registered while notification is suspended is not called at registration, nor by
  // NotifyLgListeners during the suspension.
  SuspendLgNotify();
  RegisterLgListener(TXLgListener(this, nullptr, [&] { ++calls; }));
  EXPECT_EQ(calls, 0);
  NotifyLgListeners();
  EXPECT_EQ(calls, 0);
  ResumeLgNotify(false);
  // Resuming with false delivers nothing, not even the round that was asked for during the
  // suspension.
  EXPECT_EQ(calls, 0);
  NotifyLgListeners();
  EXPECT_EQ(calls, 1);
  SuspendLgNotify();
  // Resuming with true delivers one round.
  ResumeLgNotify(true);
  EXPECT_EQ(calls, 2);
}

// Its member function serves as a listener, registered and removed by object and member pointer.
struct TFrame {
  std::vector<std::string>* log;
  std::string name;
  void LanguageChanged() { log->push_back(name); }
};

TEST_F(LgListenerTest, NotifiesInRegistrationOrderAndUnregistersByMethod) {
  std::vector<std::string> log;
  TFrame a{&log, "a"}, b{&log, "b"};
  RegisterLgListener(&a, &TFrame::LanguageChanged);
  RegisterLgListener(&b, &TFrame::LanguageChanged);
  log.clear();
  NotifyLgListeners();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  // Removing by object and method leaves the other listener in place.
  UnregisterLgListener(&a, &TFrame::LanguageChanged);
  log.clear();
  NotifyLgListeners();
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
  UnregisterLgListener(&b, &TFrame::LanguageChanged);
  EXPECT_EQ(LgListenerCount(), 0);
}

TEST_F(LgListenerTest, ListenerThatFreesAnotherDuringARoundIsSafe) {
  std::vector<std::string> log;
  auto child = std::make_unique<TFrame>(TFrame{&log, "child"});
  const void* parentKey = &log;
  // The parent's re-text frees its child, which unregisters itself.
  SuspendLgNotify();
  // The child, registered after this listener, is unregistered and freed during the round that
  // runs on resume.
  RegisterLgListener(TXLgListener(this, parentKey, [&] {
    log.push_back("parent");
    if (child) {
      UnregisterLgListener(child.get(), &TFrame::LanguageChanged);
      child.reset();
    }
  }));
  RegisterLgListener(child.get(), &TFrame::LanguageChanged);
  ResumeLgNotify(true);
  // The child was removed during the round and is not called, so only the parent is logged.
  EXPECT_EQ(log, (std::vector<std::string>{"parent"}));
}

TEST_F(LgListenerTest, ExceptionStopsTheRound) {
  std::vector<std::string> log;
  // The two addresses serve as distinct keys for two listeners of the same owner.
  const int keyA = 0, keyB = 0;
  SuspendLgNotify();
  RegisterLgListener(TXLgListener(this, &keyA, [] { throw std::runtime_error("broken frame"); }));
  RegisterLgListener(TXLgListener(this, &keyB, [&] { log.push_back("after"); }));
  ResumeLgNotify(false);
  // The exception leaves NotifyLgListeners, and the listener after the throwing one is not called.
  EXPECT_THROW(NotifyLgListeners(), std::runtime_error);
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace velmora
