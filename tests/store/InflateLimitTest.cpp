// Payloads from a file cannot make the process take more memory than the cap:
// whatever is inflated into memory stops at 64 MiB with error 44, while a
// payload streamed into a destination is bounded only by that destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ErrorState.h"
#include "core/ObjectList.h"
#include "store/Crc32.h"
#include "store/Filer.h"
#include "store/ObjectText.h"
#include "store/StreamObject.h"
#include "support/TempHome.h"

namespace velmora {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kBombSize = kMaxInMemoryPayload + (1 << 20);

class TBombNote : public TXFilerablePersistent {
  VELMORA_CLASS(TBombNote)
};

const ClassInfo& TBombNote::StaticClass() {
  static const ClassInfo info = DeclareClass<TBombNote, TXFilerablePersistent>("TBombNote").Build();
  return info;
}

// Zeros, without holding them.
class TZeroStream : public TStream {
 public:
  explicit TZeroStream(int64_t size) : size_(size) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::clamp<int64_t>(size_ - position_, 0, count);
    std::memset(buffer, 0, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    position_ = (origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? position_
                                                    : size_) +
                offset;
    return position_;
  }

 private:
  int64_t size_;
  int64_t position_ = 0;
};

// A container of about 70 KB for a list group "Notes": an object block, then
// one item block whose object text (record 1) inflates to 65 MiB of zeros.
const Bytes& BombContainer() {
  static const Bytes bytes = [] {
    TMemoryStream host;
    TXQStream c;
    EXPECT_TRUE(c.OpenStream(ofCreate | ofWrite, host));
    EXPECT_TRUE(c.AddGroupNamed("Notes", nullptr));
    EXPECT_TRUE(c.BeginBlockInGroup("Notes", 3, false, nullptr, 1));
    EXPECT_TRUE(c.WriteTextRecord(0, ""));
    EXPECT_TRUE(c.EndBlock());
    EXPECT_TRUE(c.BeginBlockInGroup("Notes", 4, false, nullptr, 3));
    EXPECT_TRUE(c.WriteTextRecord(-1, ""));
    TZeroStream zeros(kBombSize);
    EXPECT_TRUE(c.WriteRecordStream(-3, zeros, nullptr, 0, kBombSize));
    EXPECT_TRUE(c.WriteTextRecord(0, ""));
    EXPECT_TRUE(c.EndBlock());
    return Bytes(host.Bytes().begin(), host.Bytes().end());
  }();
  return bytes;
}

// The zlib stream of the bomb record.
Bytes BombPayload(TXQStream& c) {
  const TXHeaderBlock& b = *c.FindGroup("Notes")->Blocks[1];
  const auto at = static_cast<size_t>(b.PayloadPosition(1));
  const Bytes& all = BombContainer();
  return Bytes(all.begin() + static_cast<ptrdiff_t>(at),
               all.begin() + static_cast<ptrdiff_t>(at + b.Records[1].StoredSize));
}

void Put(Bytes& out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i)
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

TEST(InflateLimit, RecordsStopAtTheCapInMemoryAndStreamIntoFiles) {
  ASSERT_LT(BombContainer().size(), 1u << 20);
  TMemoryStream host(BombContainer());
  TXQStream c;
  ASSERT_TRUE(c.OpenStream(ofRead, host)) << LastErrorText();
  const TXHeaderBlock& block = *c.FindGroup("Notes")->Blocks[1];

  TMemoryStream memory;
  EXPECT_FALSE(c.ReadRecordStream(block, 1, nullptr, memory));
  EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
  EXPECT_NE(LastErrorText().find("64 MiB"), std::string::npos) << LastErrorText();
  EXPECT_LE(memory.Size(), kMaxInMemoryPayload);

  // A destination that is not memory takes the whole payload.
  TNullStream counted;
  EXPECT_TRUE(c.ReadRecordStream(block, 1, nullptr, counted)) << LastErrorText();
  EXPECT_EQ(counted.Size(), kBombSize);

  // A destination that fails stops the read at its first write error, which
  // names the file.
  if (std::filesystem::exists("/dev/full")) {
    TFileStream full("/dev/full", TFileMode::fmOpenReadWrite);
    EXPECT_FALSE(c.ReadRecordStream(block, 1, nullptr, full));
    EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
    EXPECT_EQ(LastErrorData().Extra, ENOSPC);
    EXPECT_NE(LastErrorText().find("/dev/full"), std::string::npos) << LastErrorText();
  }
}

TEST(InflateLimit, FilerObjectTextGroupDataAndCDataStopAtTheCap) {
  RegisterFilerClasses();
  RegisterClass(TBombNote::StaticClass());
  testing::TempHome home;
  const std::string path = (home.Root() / "bomb.xs").string();
  const Bytes& bomb = BombContainer();
  testing::WriteFile(path, std::string(bomb.begin(), bomb.end()));
  TXObjectListOf<TBombNote> notes;
  auto filer = New<TXRStreamFiler>();
  filer->AddFilerGroup<TXRStreamFilerGroup>(&notes, nullptr, "Notes");
  EXPECT_FALSE(filer->LoadFromFile(path));
  EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
  EXPECT_NE(LastErrorText().find(path), std::string::npos) << LastErrorText();
  EXPECT_EQ(notes.Count(), 0);

  TMemoryStream host(bomb);
  TXQStream c;
  ASSERT_TRUE(c.OpenStream(ofRead, host));
  const Bytes packed = BombPayload(c);

  // Group data: a file header, a link, a group chunk with the same stream.
  Bytes file(bomb.begin(), bomb.begin() + kChainStart);
  Put(file, 0x514E5858, 4);  // "XXNQ"
  Bytes next;
  Put(next, static_cast<uint64_t>(kChainStart + kLinkSize + kGroupChunkSize) + packed.size(), 8);
  Put(file, Crc32(next), 4);
  file.insert(file.end(), next.begin(), next.end());
  Bytes body;
  Put(body, 0, 4);  // the CRC of the data; never reached
  Put(body, 1, 4);
  Put(body, 1, 1);
  body.push_back('G');
  body.resize(body.size() + 49 + 1 + 1 + 16);
  Put(body, packed.size(), 8);
  Put(file, 0x51475858, 4);  // "XXGQ"
  Put(file, Crc32(body), 4);
  file.insert(file.end(), body.begin(), body.end());
  file.insert(file.end(), packed.begin(), packed.end());
  Put(file, 0x51455858, 4);  // "XXEQ"
  file.resize(file.size() + 12);
  TMemoryStream groupHost(file);
  TXQStream groups;
  EXPECT_FALSE(groups.OpenStream(ofRead, groupHost));
  EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
  EXPECT_NE(LastErrorText().find("64 MiB"), std::string::npos) << LastErrorText();

  // A stream object's "CData" in object text.
  const std::string text =
      "<objects><o><p name=\"ObjClassName\">TXStreamObject</p><o name=\"Obj\">"
      "<p name=\"Compressed\">True</p><p name=\"CData\">" +
      BytesToHexLines(packed) + "</p></o></o></objects>";
  RegisterStreamObjectClasses();
  EXPECT_EQ(ReadObjectText(text, false), nullptr);
  EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
  EXPECT_NE(LastErrorText().find("64 MiB"), std::string::npos) << LastErrorText();
}

}  // namespace
}  // namespace velmora
