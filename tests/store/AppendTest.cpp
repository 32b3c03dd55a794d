// Appending to container files as undo logs are appended to: every append that
// reports success is reachable, and an append cut off at any byte leaves a
// file that reads back to its old end or its new one and takes further appends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/ErrorState.h"
#include "core/ObjectList.h"
#include "store/Filer.h"
#include "store/ObjectText.h"
#include "support/TempHome.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class TLogLine : public TXFilerablePersistent {
  VELMORA_CLASS(TLogLine)
 public:
  std::string Text;
};

const ClassInfo& TLogLine::StaticClass() {
  static const ClassInfo info = DeclareClass<TLogLine, TXFilerablePersistent>("TLogLine")
                                    .Property("Text", &TLogLine::Text)
                                    .Build();
  return info;
}

// A host that takes `budget` bytes of writes and then fails every write, as a
// killed process or a full disk leaves a file: the bytes before the cut are
// there, nothing after it.
class TCutStream : public TStream {
 public:
  TCutStream(TStream& host, int64_t budget) : host_(host), budget_(budget) {}

  int64_t Read(void* buffer, int64_t count) override { return host_.Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t n = std::clamp<int64_t>(budget_, 0, count);
    if (n > 0) host_.WriteBuffer(buffer, n);
    budget_ -= n;
    written_ += n;
    if (n < count) throw EStreamError("cut off");
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return host_.Seek(offset, origin); }
  int64_t Size() override { return host_.Size(); }
  void SetSize(int64_t size) override { host_.SetSize(size); }
  int64_t Written() const { return written_; }

 private:
  TStream& host_;
  int64_t budget_;
  int64_t written_ = 0;
};

// One group per name, each holding the line "<name>1"; saving and appending go
// through a stream that is cut after `Budget` bytes.
class TLogFiler : public TXRStreamFiler {
  VELMORA_CLASS(TLogFiler)
 public:
  int64_t Budget = std::numeric_limits<int64_t>::max();
  int64_t Written = 0;

  void Use(const std::vector<std::string>& names) {
    lists_.clear();
    Prepare(nullptr, 0, {});
    for (const std::string& name : names) {
      lists_.push_back(std::make_unique<TXObjectListOf<TLogLine>>());
      auto line = New<TLogLine>();
      line->Text = name + "1";
      lists_.back()->Add(std::move(line));
      // Item blocks only, without data indexes: few bytes to cut.
      auto* group = AddFilerGroup<TXRStreamFilerGroup>(lists_.back().get(), nullptr, name);
      group->SaveOptions = {};
      group->LoadOptions = {};
    }
  }
  std::string Lines(size_t group) const {
    std::string out;
    for (int32_t i = 0; i < lists_[group]->Count(); ++i)
      out += lists_[group]->Items(i)->Text + " ";
    return out;
  }

  bool SaveToStream(TStream& stream, bool raise = false, IXProgress* progress = nullptr) override {
    TCutStream cut(stream, Budget);
    const bool ok = TXRStreamFiler::SaveToStream(cut, raise, progress);
    Written = cut.Written();
    return ok;
  }
  bool AppendToStream(TStream& stream, bool raise = false,
                      IXProgress* progress = nullptr) override {
    TCutStream cut(stream, Budget);
    const bool ok = TXRStreamFiler::AppendToStream(cut, raise, progress);
    Written = cut.Written();
    return ok;
  }

 private:
  std::vector<std::unique_ptr<TXObjectListOf<TLogLine>>> lists_;
};

const ClassInfo& TLogFiler::StaticClass() {
  static const ClassInfo info = DeclareClass<TLogFiler, TXRStreamFiler>("TLogFiler").Build();
  return info;
}

class AppendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterFilerClasses();
    RegisterClass(TLogLine::StaticClass());
  }

  std::unique_ptr<TLogFiler> Filer(const std::vector<std::string>& names) {
    auto f = New<TLogFiler>();
    f->Use(names);
    return f;
  }
  // The group names of the container in `host`, whose every record must read
  // back with its CRC; the scan must find the end chunk.
  static std::vector<std::string> ReadBack(TStream& host) {
    TXQStream c;
    std::vector<std::string> names;
    if (!c.OpenStream(ofRead, host) || LastErrorCode() != 0) {
      ADD_FAILURE() << "error " << LastErrorCode() << " " << LastErrorText();
      return names;
    }
    for (const auto& g : c.Groups()) {
      names.push_back(g->Name);
      for (const auto& b : g->Blocks) {
        for (int32_t r = 0; r < b->Count(); ++r) {
          TNullStream sink;
          EXPECT_TRUE(c.ReadRecordStream(*b, r, nullptr, sink)) << LastErrorText();
        }
      }
    }
    return names;
  }
  static std::vector<std::string> Groups(const std::string& path) {
    TFileStream file(path, TFileMode::fmOpenRead);
    return ReadBack(file);
  }
  // Loads the groups and answers their lines.
  std::string Load(const std::string& path, const std::vector<std::string>& names) {
    auto loader = Filer(names);
    loader->RequireEnd = true;
    EXPECT_TRUE(loader->LoadFromFile(path)) << LastErrorText();
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
      out += loader->Lines(i);
    return out;
  }

  testing::TempHome home_;
  const std::string path_ = (home_.Root() / "undo.log").string();
};

// A killed append leaves a cut-off group chunk behind the end chunk; the next
// append goes where the chain ends, over that tail, so readers find it.
TEST_F(AppendTest, AppendAfterAnInterruptedAppendIsReachable) {
  ASSERT_TRUE(Filer({"A"})->SaveToFile(path_)) << LastErrorText();
  std::string bytes = testing::ReadFile(path_);
  bytes += "XXGQ";
  bytes += std::string(40, '\x5A');
  testing::WriteFile(path_, bytes);

  ASSERT_TRUE(Filer({"B"})->AppendToFile(path_)) << LastErrorText();
  EXPECT_EQ(LastErrorCode(), 0);
  EXPECT_EQ(Groups(path_), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Load(path_, {"A", "B"}), "A1 B1 ");

  // A chain whose last link ends it (Next 0) is appended to at that link.
  bytes = testing::ReadFile(path_);
  bytes.replace(bytes.size() - 16, 16, std::string("XXNQ") + std::string(12, '\0'));
  testing::WriteFile(path_, bytes);
  ASSERT_TRUE(Filer({"C"})->AppendToFile(path_)) << LastErrorText();
  EXPECT_EQ(Load(path_, {"A", "B", "C"}), "A1 B1 C1 ");

  // A damaged chain is not appended to: readers would not get past the damage.
  bytes = testing::ReadFile(path_);
  bytes[200] ^= 0x01;
  testing::WriteFile(path_, bytes);
  EXPECT_FALSE(Filer({"D"})->AppendToFile(path_));
  EXPECT_NE(LastErrorText().find(path_), std::string::npos) << LastErrorText();
  EXPECT_EQ(testing::ReadFile(path_), bytes);
}

// The guarantee the undo logs rest on: for every byte at which an append of
// three groups can be cut off, onto a saved container and into a fresh file,
// the container reads back to its old end (the append reported failure) or
// its new one (it reported success), never an error, and a further append
// succeeds and reads back.
TEST_F(AppendTest, AppendCutOffAtEveryByteReadsBackToAnEnd) {
  const std::vector<std::string> added = {"B", "C", "D"};
  ASSERT_TRUE(Filer({"A"})->SaveToFile(path_)) << LastErrorText();
  const std::string saved = testing::ReadFile(path_);
  const auto savedHost = [&] {
    return TMemoryStream(std::span(reinterpret_cast<const uint8_t*>(saved.data()), saved.size()));
  };
  auto whole = Filer(added);
  TMemoryStream full = savedHost();
  ASSERT_TRUE(whole->AppendToStream(full)) << LastErrorText();
  const int64_t appendBytes = whole->Written;
  fs::remove(path_);
  ASSERT_TRUE(whole->AppendToFile(path_)) << LastErrorText();
  const int64_t freshBytes = whole->Written;
  ASSERT_GT(appendBytes, 3 * (kGroupChunkSize + kBlockChunkSize));
  EXPECT_EQ(Load(path_, added), "B1 C1 D1 ");

  int64_t cuts = 0;
  for (int64_t budget = 0; budget <= appendBytes; ++budget, ++cuts) {
    SCOPED_TRACE("saved container, cut after " + std::to_string(budget) + " of " +
                 std::to_string(appendBytes) + " bytes");
    TMemoryStream host = savedHost();
    auto cut = Filer(added);
    cut->Budget = budget;
    const bool ok = cut->AppendToStream(host);
    ASSERT_EQ(ok, budget == appendBytes) << LastErrorText();
    std::vector<std::string> expected = {"A"};
    if (ok) expected.insert(expected.end(), added.begin(), added.end());
    ASSERT_EQ(ReadBack(host), expected);
    ASSERT_TRUE(Filer({"E"})->AppendToStream(host)) << LastErrorText();
    expected.push_back("E");
    ASSERT_EQ(ReadBack(host), expected);
  }
  for (int64_t budget = 0; budget <= freshBytes; ++budget, ++cuts) {
    SCOPED_TRACE("fresh file, cut after " + std::to_string(budget) + " of " +
                 std::to_string(freshBytes) + " bytes");
    fs::remove(path_);
    auto cut = Filer(added);
    cut->Budget = budget;
    const bool ok = cut->AppendToFile(path_);
    ASSERT_EQ(ok, budget == freshBytes) << LastErrorText();
    ASSERT_EQ(fs::exists(path_), ok);
    for (const auto& entry : fs::directory_iterator(home_.Root()))
      ASSERT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
    std::vector<std::string> expected;
    if (ok) {
      expected = added;
      ASSERT_EQ(Groups(path_), expected);
    }
    ASSERT_TRUE(Filer({"E"})->AppendToFile(path_)) << LastErrorText();
    expected.push_back("E");
    ASSERT_EQ(Groups(path_), expected);
  }
  EXPECT_EQ(Load(path_, {"B", "C", "D", "E"}), "B1 C1 D1 E1 ");
  std::printf("crash test: %lld cut points\n", static_cast<long long>(cuts));
}

}  // namespace
}  // namespace velmora
