/*
 * Checks the TXQStream container format end to end. Containers are written to memory or files,
 * reopened for reading, and their groups, header blocks and records compared with what went in.
 * The bytes are a file header followed by a chain: each link chunk carries a CRC and the offset of
 * the next link, group and header-block chunks sit between links, and an end chunk closes the
 * chain. Damage cases flip single bytes, cut the tail or rewrite links with valid CRCs, then check
 * whether the open fails and which error code it leaves. Further tests cover append-open,
 * compaction and a byte-for-byte container the writer must reproduce.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/ErrorState.h"
#include "store/Crc32.h"
#include "store/XStream.h"
#include "support/TempHome.h"

namespace velmora {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

std::string ToString(std::span<const uint8_t> b) {
  return std::string(b.begin(), b.end());
}

// A container with group "G" (data "group data") and one block of kind 3
// holding the given records.
Bytes MakeContainer(const std::vector<std::pair<int32_t, std::string>>& records) {
  TMemoryStream host;
  TXQStream c;
  // The identity fields are Version 1, Kind 100, AppID 7, AppVer 53, two zero fields and the name,
  // in the order the file header stores them.
  c.SetIdentity({1, 100, 7, 53, 0, 0, "Language"});
  EXPECT_TRUE(c.OpenStream(ofCreate | ofWrite, host));
  TXRawStringStream data("group data");
  EXPECT_TRUE(c.AddGroupNamed("G", &data));
  // Takes the group name, the block kind 3 and the number of records that will follow.
  EXPECT_TRUE(c.BeginBlockInGroup("G", 3, false, nullptr, static_cast<int32_t>(records.size())));
  for (const auto& [kind, text] : records)
    EXPECT_TRUE(c.WriteTextRecord(kind, text));
  EXPECT_TRUE(c.EndBlock());
  c.Close();
  // The bytes are copied after Close, so the copy holds the finished container.
  return Bytes(host.Bytes().begin(), host.Bytes().end());
}

// Opens `bytes` for reading; the thread's error code is left as the open left it.
bool Open(TXQStream& c, TMemoryStream& host, const Bytes& bytes) {
  host.Clear();
  host.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return c.OpenStream(ofRead, host);
}

std::string ReadText(TXQStream& c, const TXHeaderBlock& b, int32_t index) {
  TMemoryStream m;
  EXPECT_TRUE(c.ReadRecordStream(b, index, nullptr, m)) << LastErrorCode();
  return m.ToString();
}

void PutU64(Bytes& b, size_t at, uint64_t v) {
  // Writes v little-endian: b[at] gets the lowest 8 bits and b[at + 7] the highest.
  for (int i = 0; i < 8; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A link chunk with a valid CRC.
Bytes Link(uint64_t next) {
  // A link is the magic "XXNQ", then a CRC covering only the 8-byte little-endian Next, then Next
  // itself: 16 bytes in all.
  Bytes body(8);
  PutU64(body, 0, next);
  Bytes out = ToBytes("XXNQ");
  const uint32_t crc = Crc32(body);
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(Container, RoundTripOfGroupsAndRecords) {
  const std::string text(5000, 'a');
  // Records of kinds -2, 2, -1 and -3: compressed and plain copies of the same 5000 bytes, an
  // empty payload and a short text.
  const Bytes bytes = MakeContainer({{-2, text}, {2, text}, {-1, ""}, {-3, "<object/>"}});
  TMemoryStream host;
  TXQStream c;
  ASSERT_TRUE(Open(c, host, bytes));
  EXPECT_EQ(LastErrorCode(), 0);
  EXPECT_TRUE(c.EndSeen());
  EXPECT_EQ(c.Identity().Kind, 100);
  EXPECT_EQ(c.Identity().AppVer, 53);
  EXPECT_EQ(c.Identity().Name, "Language");
  TXStreamGroup* g = c.FindGroup("G");
  ASSERT_NE(g, nullptr);
  // The first group added by name gets ID 1.
  EXPECT_EQ(g->ID, 1);
  EXPECT_EQ(g->Data.ToString(), "group data");
  ASSERT_EQ(g->Blocks.size(), 1u);
  const TXHeaderBlock& b = *g->Blocks[0];
  EXPECT_EQ(b.Kind, 3);
  // Kind -2 is stored compressed (zlib header 78 9C), kind 2 as is; both read back the same.
  EXPECT_LT(b.Records[0].StoredSize, 100u);
  // PayloadPosition gives the offset in the container of a record's stored bytes, so the first two
  // stored bytes can be checked directly.
  EXPECT_EQ(bytes[static_cast<size_t>(b.PayloadPosition(0))], 0x78);
  EXPECT_EQ(bytes[static_cast<size_t>(b.PayloadPosition(0)) + 1], 0x9C);
  EXPECT_EQ(b.Records[1].StoredSize, text.size());
  EXPECT_EQ(ReadText(c, b, 0), text);
  EXPECT_EQ(ReadText(c, b, 1), text);
  // An empty payload is stored as nothing, also for a negative kind.
  EXPECT_EQ(b.Records[2].StoredSize, 0u);
  EXPECT_EQ(b.Records[2].Crc, 0u);
  EXPECT_EQ(ReadText(c, b, 2), "");
  std::string s;
  // The text read here is record 3's. LastRecordCount then gives the 4 records of the block it
  // came from.
  EXPECT_TRUE(c.ReadGroupRecordText("G", 0, false, nullptr, 3, s));
  EXPECT_EQ(s, "<object/>");
  EXPECT_EQ(c.LastRecordCount(), 4);
  TMemoryStream m;
  EXPECT_FALSE(c.ReadGroupRecordOfKind("G", 0, false, nullptr, m, 3, 6));
  EXPECT_TRUE(c.ReadGroupRecordOfKind("G", 0, false, nullptr, m, 3, 3));
  // With raise false, an unknown group name returns false and leaves ReadFailed; the raising call
  // below throws EXError instead of returning.
  EXPECT_FALSE(c.ReadGroupRecord("missing", 0, false, nullptr, m, 0));
  EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
  EXPECT_THROW(c.ReadGroupRecord("G", 0, true, nullptr, m, 4), EXError);
}

// Facts of the format: each case builds or damages a container, then opens it.
struct ContainerCase {
  const char* name;
  std::function<Bytes()> build;
  // Whether the open must succeed; IsOpen must agree with it.
  bool opens;
  int32_t code;  // the thread's error code after opening
  // Runs on the opened container when set; it is null for cases that only check the open result
  // and the code.
  std::function<void(TXQStream&)> check;
};

Bytes OneGroupNoBlocks() {
  TMemoryStream host;
  TXQStream c;
  c.OpenStream(ofCreate | ofWrite, host);
  c.AddGroupNamed("Only", nullptr);
  return Bytes(host.Bytes().begin(), host.Bytes().end());
}

Bytes InterruptedBeforeLink() {
  TMemoryStream host;
  TXQStream c;
  c.OpenStream(ofCreate | ofWrite, host);
  c.AddGroupNamed("Kept", nullptr);
  c.BeginBlockInGroup("Kept", 4, false, nullptr, 2);
  c.WriteTextRecord(-1, std::string(3000, 'x'));
  c.WriteTextRecord(2, "abc");
  // The writer stops here: no EndBlock, so no link to the block.
  return Bytes(host.Bytes().begin(), host.Bytes().end());
}

// Writes a block for group ID 7 before the group chunk with that ID, so the reader meets the block
// first.
Bytes BlockBeforeGroup() {
  TMemoryStream host;
  TXQStream c;
  c.OpenStream(ofCreate | ofWrite, host);
  c.BeginBlock(7, 4, nullptr, 1);
  c.WriteTextRecord(-1, "early");
  c.EndBlock();
  TXRawStringStream data("late data");
  c.AddGroup(7, "Late", nullptr, &data);
  return Bytes(host.Bytes().begin(), host.Bytes().end());
}

// Two group chunks carry the same ID 1, so only one of the two names can survive.
Bytes SecondGroupSameID() {
  TMemoryStream host;
  TXQStream c;
  c.OpenStream(ofCreate | ofWrite, host);
  c.AddGroup(1, "First", nullptr, nullptr);
  c.AddGroup(1, "Second", nullptr, nullptr);
  return Bytes(host.Bytes().begin(), host.Bytes().end());
}

Bytes Flip(Bytes b, size_t at) {
  // XOR with 0x40 changes one bit; at() throws for an offset past the end instead of writing
  // outside the vector.
  b.at(at) ^= 0x40;
  return b;
}

// Offset of the first header block's payload area in MakeContainer's output.
size_t PayloadStart(const Bytes& b) {
  TMemoryStream host;
  TXQStream c;
  Open(c, host, b);
  return static_cast<size_t>(c.FindGroup("G")->Blocks[0]->PayloadPosition(0));
}

// Built once: record 0 is 2000 compressible bytes of kind -2, stored compressed; record 1 is 11
// plain bytes, the last payload before the end chunk.
const Bytes kTwoRecords = MakeContainer({{-2, std::string(2000, 'q')}, {2, "plain bytes"}});

std::vector<ContainerCase> Cases() {
  return {
      {"one group, no blocks", OneGroupNoBlocks, true, 0,
       [](TXQStream& c) {
         // Even without Close, the bytes read as a finished container: the end is seen and no
         // error code is left.
         ASSERT_EQ(c.Groups().size(), 1u);
         EXPECT_EQ(c.Groups()[0]->Name, "Only");
         EXPECT_TRUE(c.EndSeen());
       }},
      {"interrupted before the block's link", InterruptedBeforeLink, true, 0,
       [](TXQStream& c) {
         // Only the group chunk before the unlinked block is reached, yet the scan still ends
         // cleanly with the end seen and code 0.
         ASSERT_NE(c.FindGroup("Kept"), nullptr);
         EXPECT_TRUE(c.FindGroup("Kept")->Blocks.empty());
         EXPECT_TRUE(c.EndSeen());
       }},
      {"cut inside the last block",
       [] {
         // Dropping 30 bytes removes the 16-byte end chunk and the last 14 payload bytes, so the
         // last link points past the data and the scan fails.
         Bytes b = kTwoRecords;
         b.resize(b.size() - 30);
         return b;
       },
       false, errc::ScanFailed, nullptr},
      {"last link with Next = 0",
       [] {
         // The end chunk, the last 16 bytes, is replaced by a link with a valid CRC and Next 0.
         // The chain stops there, so the open succeeds with NoEndMarker and the block stays
         // readable.
         Bytes b = kTwoRecords;
         const Bytes link = Link(0);
         std::copy(link.begin(), link.end(), b.end() - 16);
         return b;
       },
       true, errc::NoEndMarker,
       [](TXQStream& c) {
         ASSERT_EQ(c.FindGroup("G")->Blocks.size(), 1u);
         EXPECT_EQ(ReadText(c, *c.FindGroup("G")->Blocks[0], 1), "plain bytes");
         EXPECT_FALSE(c.EndSeen());
       }},
      {"block before its group", BlockBeforeGroup, true, 0,
       [](TXQStream& c) {
         // The early block is held under ID 7 until the later group chunk fills in name and data,
         // giving one group, not two.
         ASSERT_EQ(c.Groups().size(), 1u);
         TXStreamGroup* g = c.FindGroup("Late");
         ASSERT_NE(g, nullptr);
         EXPECT_FALSE(g->IsPlaceholder());
         EXPECT_EQ(g->Data.ToString(), "late data");
         ASSERT_EQ(g->Blocks.size(), 1u);
         EXPECT_EQ(ReadText(c, *g->Blocks[0], 0), "early");
       }},
      {"second group with a known ID", SecondGroupSameID, true, 0,
       [](TXQStream& c) {
         // The second chunk with ID 1 is dropped, and the group keeps the first name.
         ASSERT_EQ(c.Groups().size(), 1u);
         EXPECT_EQ(c.Groups()[0]->Name, "First");
       }},
      {"flipped byte of a compressed payload",
       [] { return Flip(kTwoRecords, PayloadStart(kTwoRecords) + 5); }, true, 0,
       [](TXQStream& c) {
         // Payload CRCs are checked only on read: the open gives code 0, and the mismatch shows
         // when record 0 is read. Offset 5 lies past the 2-byte zlib header, inside the deflate
         // data.
         TMemoryStream m;
         EXPECT_FALSE(c.ReadRecordStream(*c.FindGroup("G")->Blocks[0], 0, nullptr, m));
         EXPECT_EQ(LastErrorCode(), errc::Mismatch);
       }},
      {"flipped byte of a plain payload",
       [] { return Flip(kTwoRecords, kTwoRecords.size() - 16 - 3); }, true, 0,
       [](TXQStream& c) {
         // Three bytes before the 16-byte end chunk fall inside record 1's 11 plain bytes, so
         // again only the read reports the mismatch.
         TMemoryStream m;
         EXPECT_FALSE(c.ReadRecordStream(*c.FindGroup("G")->Blocks[0], 1, nullptr, m));
         EXPECT_EQ(LastErrorCode(), errc::Mismatch);
       }},
      {"60-character group name",
       [] {
         // The name field holds 50 characters, so a 60-character name reads back as its first 50.
         TMemoryStream host;
         TXQStream c;
         c.OpenStream(ofCreate | ofWrite, host);
         c.AddGroupNamed(std::string(50, 'n') + "0123456789", nullptr);
         return Bytes(host.Bytes().begin(), host.Bytes().end());
       },
       true, 0, [](TXQStream& c) { EXPECT_EQ(c.Groups()[0]->Name, std::string(50, 'n')); }},
      {"file header version 2", [] { return Flip(kTwoRecords, 9); }, false, errc::BadHeader,
       nullptr},
      {"file header CRC", [] { return Flip(kTwoRecords, 40); }, false, errc::Mismatch, nullptr},
      {"not a container", [] { return ToBytes("just some text"); }, false, errc::BadHeader,
       nullptr},
      {"link CRC", [] { return Flip(kTwoRecords, kChainStart + 9); }, false, errc::Mismatch,
       nullptr},
      {"link pointing backwards",
       [] {
         // A link with a valid CRC at the chain start, whose Next is its own offset, would make
         // the scan revisit it; the scan fails instead.
         Bytes b = kTwoRecords;
         const Bytes link = Link(kChainStart);
         std::copy(link.begin(), link.end(), b.begin() + kChainStart);
         return b;
       },
       false, errc::ScanFailed, nullptr},
      {"link far beyond the end",
       [] {
         // Next of 2^62 lies far past the end of the data, and the scan fails.
         Bytes b = kTwoRecords;
         const Bytes link = Link(uint64_t{1} << 62);
         std::copy(link.begin(), link.end(), b.begin() + kChainStart);
         return b;
       },
       false, errc::ScanFailed, nullptr},
  };
}

TEST(Container, FactsOfTheFormat) {
  // Byte 9 lies in the version field and byte 40 in the identity name, both under the header CRC.
  // A changed version is reported as BadHeader despite the CRC mismatch the flip also causes,
  // while a changed name gives Mismatch. Byte 9 past the chain start is in a link's Next field.
  for (const ContainerCase& tc : Cases()) {
    SCOPED_TRACE(tc.name);
    TMemoryStream host;
    TXQStream c;
    // The cases run in order, and a successful open after a failing case leaves code 0, so each
    // open sets the thread's code afresh.
    EXPECT_EQ(Open(c, host, tc.build()), tc.opens);
    EXPECT_EQ(LastErrorCode(), tc.code);
    EXPECT_EQ(c.IsOpen(), tc.opens);
    if (tc.check) tc.check(c);
  }
}

TEST(Container, RaiseFlagThrowsTheRecordedCode) {
  TMemoryStream host;
  host.WriteBuffer("garbage", 7);
  TXQStream c;
  try {
    // With raise set, the failed open throws EXError whose text is the recorded error code written
    // as a number, instead of returning false.
    c.OpenStream(ofRead, host, true);
    FAIL() << "no exception";
  } catch (const EXError& e) {
    EXPECT_STREQ(e.what(), "42");
  }
  EXPECT_FALSE(c.IsOpen());
  // Wrong mode: false and the container untouched.
  EXPECT_FALSE(c.AddGroup(1, "x", nullptr, nullptr));
  EXPECT_EQ(LastErrorCode(), errc::WriteFailed);
}

TEST(Container, HeaderCheckRejectionKeeps42) {
  TMemoryStream host;
  TXQStream c;
  // OnCheckHeader sees the stream once its identity is read. kTwoRecords has AppVer 53, not 99, so
  // the check fails and the open fails with the code the check returned.
  c.OnCheckHeader = [](TXRStream& s) {
    return CheckResult(s.Identity().AppVer == 99, errc::BadHeader);
  };
  EXPECT_FALSE(Open(c, host, kTwoRecords));
  EXPECT_EQ(LastErrorCode(), errc::BadHeader);
}

// Records whose sizes do not fit the container fail the scan, not the process.
TEST(Container, SizesFromTheFileAreNotTrusted) {
  // The offset of the only header block comes from a clean open, so the patches below land on its
  // fields.
  const size_t blockAt = [] {
    TMemoryStream host;
    TXQStream c;
    Open(c, host, kTwoRecords);
    return static_cast<size_t>(c.FindGroup("G")->Blocks[0]->Position);
  }();
  // Record 0's stored size set to 2^60, with the record array CRC recomputed.
  Bytes b = kTwoRecords;
  PutU64(b, blockAt + kBlockChunkSize + 8, uint64_t{1} << 60);
  // The record-array CRC at block+8 is redone first, because the body CRC at block+4 covers those
  // 28 bytes including it. With both CRCs valid, only the size check can reject the file.
  const uint32_t crc = Crc32(std::span(b).subspan(blockAt + kBlockChunkSize, 2 * kRecordSize));
  for (int i = 0; i < 4; ++i)
    b[blockAt + 8 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  const uint32_t bodyCrc = Crc32(std::span(b).subspan(blockAt + 8, 28));
  for (int i = 0; i < 4; ++i)
    b[blockAt + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(bodyCrc >> (8 * i));
  TMemoryStream host;
  TXQStream c;
  EXPECT_FALSE(Open(c, host, b));
  EXPECT_EQ(LastErrorCode(), errc::ScanFailed);
}

// A container put together byte by byte from the documented layout: the
// language table's shape (group "Language" ID 1 without data, one block of
// kind 3 with records -3, -6, -2).
TEST(Container, ReadsAHandAssembledContainer) {
  Bytes out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u64 = [&](uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
  };
  // A name field is one length byte, then the characters padded with zeros to 50 bytes: 51 bytes
  // in all.
  auto name = [&](std::string_view s) {
    out.push_back(static_cast<uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), 50 - s.size(), 0);
  };
  // Computes the zlib CRC-32 of the len bytes at from and stores it little-endian at crcAt; each
  // chunk's CRC is patched in after its body is written.
  auto patchCrc = [&](size_t crcAt, size_t from, size_t len) {
    const uint32_t crc = static_cast<uint32_t>(crc32(0, out.data() + from, static_cast<uInt>(len)));
    for (int i = 0; i < 4; ++i)
      out[crcAt + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  };
  // Deflates at zlib's default level. The final byte comparison passes only if the writer produces
  // the same compressed bytes.
  auto deflated = [](std::string_view s) {
    uLongf n = compressBound(static_cast<uLong>(s.size()));
    Bytes z(n);
    compress2(z.data(), &n, reinterpret_cast<const Bytef*>(s.data()), s.size(),
              Z_DEFAULT_COMPRESSION);
    z.resize(n);
    return z;
  };
  // A link is 16 bytes, and Next is given as the offset just past the chunk that follows, where
  // the next link or the end chunk begins.
  auto link = [&](uint64_t next) {
    const size_t at = out.size();
    out.insert(out.end(), {'X', 'X', 'N', 'Q'});
    u32(0);
    u64(next);
    patchCrc(at + 4, at + 8, 8);
  };

  // File header: Version 1, Kind 100, AppID 3, AppVer 53, 0, 0, "Language"; 24 zero bytes.
  out.insert(out.end(), {'X', 'X', 'F', 'Q'});
  u32(0);
  u32(1);
  u32(100);
  u32(3);
  u32(53);
  u32(0);
  u32(0);
  name("Language");
  // The header CRC covers bytes 8 to 82: the six 4-byte fields and the 51-byte name, 75 bytes.
  patchCrc(4, 8, 75);
  out.insert(out.end(), 24, 0);
  ASSERT_EQ(out.size(), 107u);

  // Link, then the group chunk without data.
  link(107 + 16 + 93);
  // The link just written points to 216 = 107 header bytes + 16 link bytes + 93 group bytes, where
  // the next link goes.
  const size_t group = out.size();
  out.insert(out.end(), {'X', 'X', 'G', 'Q'});
  u32(0);
  u32(0);  // CRC of no data
  u32(1);  // ID
  name("Language");
  out.insert(out.end(), 18, 0);  // reserved, skip flag, reserved
  u64(0);
  // The group chunk is 93 bytes: magic, CRC, data CRC, ID, the name field, 18 zero bytes and a
  // zero 8-byte field. Its CRC covers the 85 bytes after the CRC.
  patchCrc(group + 4, group + 8, 85);

  const std::string project = "<TXLgProject/>";
  const std::string index = "<TXDataIndex/>";
  const std::string words = "1=Next\n2=Back\n";
  const Bytes zProject = deflated(project);
  const Bytes zIndex = deflated(index);
  const Bytes zWords = deflated(words);
  // The block body is 36 bytes of chunk, 16 per record, then the compressed payloads back to back.
  const uint64_t blockSize = 36 + 3 * 16 + zProject.size() + zIndex.size() + zWords.size();
  link(out.size() + 16 + blockSize);
  const size_t block = out.size();
  out.insert(out.end(), {'X', 'X', 'H', 'Q'});
  u32(0);
  u32(0);  // CRC of the records, patched below
  u32(1);  // group ID
  u32(3);  // block kind
  out.insert(out.end(), 6, 0);
  out.push_back(3);  // Count, 16-bit
  out.push_back(0);
  out.insert(out.end(), 8, 0);
  const size_t records = out.size();
  for (auto [kind, text, z] : {std::tuple{-3, &project, &zProject}, std::tuple{-6, &index, &zIndex},
                               std::tuple{-2, &words, &zWords}}) {
    // Each 16-byte record holds the CRC of the uncompressed text, the kind and the stored,
    // compressed size.
    u32(static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text->data()), static_cast<uInt>(text->size()))));
    u32(static_cast<uint32_t>(kind));
    u64(z->size());
  }
  // The record-array CRC goes in before the block CRC at block+4, because the block CRC covers it
  // within the 28-byte body.
  patchCrc(block + 8, records, 48);
  patchCrc(block + 4, block + 8, 28);
  for (const Bytes* z : {&zProject, &zIndex, &zWords})
    out.insert(out.end(), z->begin(), z->end());
  // The end chunk is the magic followed by 12 zero bytes.
  out.insert(out.end(), {'X', 'X', 'E', 'Q'});
  out.insert(out.end(), 12, 0);

  TMemoryStream host;
  TXQStream c;
  ASSERT_TRUE(Open(c, host, out)) << LastErrorCode();
  EXPECT_EQ(LastErrorCode(), 0);
  EXPECT_EQ(c.Identity().AppID, 3);
  TXStreamGroup* g = c.FindGroup("Language");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->Blocks.size(), 1u);
  EXPECT_EQ(ReadText(c, *g->Blocks[0], 0), project);
  EXPECT_EQ(ReadText(c, *g->Blocks[0], 1), index);
  EXPECT_EQ(ReadText(c, *g->Blocks[0], 2), words);

  // The writer produces exactly these bytes for the same content.
  TMemoryStream written;
  TXQStream w;
  w.SetIdentity({1, 100, 3, 53, 0, 0, "Language"});
  // The writer is never closed: its output up to here must already match the hand-built bytes, end
  // chunk included.
  ASSERT_TRUE(w.OpenStream(ofCreate | ofWrite, written));
  ASSERT_TRUE(w.AddGroupNamed("Language", nullptr));
  ASSERT_TRUE(w.BeginBlockInGroup("Language", 3, false, nullptr, 3));
  ASSERT_TRUE(w.WriteTextRecord(-3, project));
  ASSERT_TRUE(w.WriteTextRecord(-6, index));
  ASSERT_TRUE(w.WriteTextRecord(-2, words));
  ASSERT_TRUE(w.EndBlock());
  EXPECT_EQ(ToString(written.Bytes()), ToString(out));
}

TEST(Container, AppendKeepsWhatIsThereAndAddsAfterIt) {
  const std::string path = (std::filesystem::path(std::getenv("TMPDIR")) / "log.xs").string();
  {
    TXQStream c;
    ASSERT_TRUE(c.OpenFile(ofCreate | ofWrite, path));
    ASSERT_TRUE(c.AddGroupNamed("Undo", nullptr));
    ASSERT_TRUE(c.BeginBlockInGroup("Undo", 4, false, nullptr, 1));
    ASSERT_TRUE(c.WriteTextRecord(-1, "first"));
    ASSERT_TRUE(c.EndBlock());
  }
  const auto sizeBefore = std::filesystem::file_size(path);
  {
    TXQStream c;
    ASSERT_TRUE(c.OpenFileForAppend(ofOpenOrCreate | ofRead | ofWrite, path));
    // EndOffset is the start of the end chunk, the file's last 16 bytes.
    EXPECT_EQ(c.EndOffset(), static_cast<int64_t>(sizeBefore) - 16);
    // A group of a known name gets the next block; a new name gets a new ID.
    ASSERT_TRUE(c.BeginBlockInGroup("Undo", 4, false, nullptr, 1));
    ASSERT_TRUE(c.WriteTextRecord(-1, "second"));
    ASSERT_TRUE(c.EndBlock());
    ASSERT_TRUE(c.AddGroupNamed("Other", nullptr));
    // Undo kept ID 1 from the first session, so the new group gets 2.
    EXPECT_EQ(c.FindGroup("Other")->ID, 2);
    ASSERT_TRUE(c.BeginBlockInGroup("Other", 4, false, nullptr, 1));
    ASSERT_TRUE(c.WriteTextRecord(-1, "third"));
    ASSERT_TRUE(c.EndBlock());
  }
  TXQStream c;
  ASSERT_TRUE(c.OpenFile(ofRead, path));
  EXPECT_EQ(LastErrorCode(), 0);
  TXStreamGroup* undo = c.FindGroup("Undo");
  ASSERT_NE(undo, nullptr);
  ASSERT_EQ(undo->Blocks.size(), 2u);
  EXPECT_EQ(ReadText(c, *undo->Blocks[0], 0), "first");
  EXPECT_EQ(ReadText(c, *undo->Blocks[1], 0), "second");
  ASSERT_NE(c.FindGroup("Other"), nullptr);
  EXPECT_EQ(ReadText(c, *c.FindGroup("Other")->Blocks[0], 0), "third");
}

// Append-open learns every group of the chain, also past header blocks
// smaller than a group chunk; otherwise a new group would take a known ID and
// readers would drop it.
TEST(Container, AppendLearnsGroupsBehindSmallBlocks) {
  TMemoryStream host;
  {
    TXQStream c;
    ASSERT_TRUE(c.OpenStream(ofCreate | ofWrite, host));
    ASSERT_TRUE(c.AddGroupNamed("A", nullptr));
    ASSERT_TRUE(c.BeginBlockInGroup("A", 4, false, nullptr, 1));
    ASSERT_TRUE(c.WriteTextRecord(1, "a"));
    ASSERT_TRUE(c.EndBlock());
    ASSERT_TRUE(c.AddGroupNamed("B", nullptr));
  }
  {
    TXQStream c;
    ASSERT_TRUE(c.OpenStreamForAppend(ofRead | ofWrite, host));
    ASSERT_NE(c.FindGroup("B"), nullptr);
    ASSERT_TRUE(c.AddGroupNamed("C", nullptr));
    EXPECT_EQ(c.FindGroup("C")->ID, 3);
    ASSERT_TRUE(c.BeginBlockInGroup("C", 4, false, nullptr, 1));
    ASSERT_TRUE(c.WriteTextRecord(1, "c"));
    ASSERT_TRUE(c.EndBlock());
  }
  TXQStream c;
  ASSERT_TRUE(c.OpenStream(ofRead, host));
  ASSERT_EQ(c.Groups().size(), 3u);
  ASSERT_NE(c.FindGroup("C"), nullptr);
  ASSERT_EQ(c.FindGroup("C")->Blocks.size(), 1u);
  EXPECT_EQ(ReadText(c, *c.FindGroup("C")->Blocks[0], 0), "c");
  // B's group chunk was the last one written in the first session, and C's block went to C, so B
  // has none.
  EXPECT_TRUE(c.FindGroup("B")->Blocks.empty());
}

TEST(Container, OpenFileErrorsNameTheFile) {
  const std::string path = (std::filesystem::path(std::getenv("TMPDIR")) / "none.xs").string();
  TXQStream c;
  EXPECT_FALSE(c.OpenFile(ofRead, path));
  EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
  EXPECT_NE(LastErrorText().find(path), std::string::npos);
  // Besides the code and the text naming the path, the error carries a non-zero extra value.
  EXPECT_NE(LastErrorData().Extra, 0);
}

TEST(Container, CompactionDropsWhatReadersIgnore) {
  TMemoryStream host;
  {
    TXQStream c;
    ASSERT_TRUE(c.OpenStream(ofCreate | ofWrite, host));
    ASSERT_TRUE(c.AddGroup(1, "A", nullptr, nullptr));
    // Same ID as A: readers drop this group, and compaction leaves it out.
    ASSERT_TRUE(c.AddGroup(1, "Dropped", nullptr, nullptr));
    ASSERT_TRUE(c.BeginBlock(1, 4, nullptr, 2));
    ASSERT_TRUE(c.WriteTextRecord(-2, std::string(4000, 'z')));
    ASSERT_TRUE(c.WriteTextRecord(2, "tail"));
    ASSERT_TRUE(c.EndBlock());
    // A block for a group that never comes stays readable after compaction.
    ASSERT_TRUE(c.BeginBlock(9, 4, nullptr, 1));
    ASSERT_TRUE(c.WriteTextRecord(1, "orphan"));
    ASSERT_TRUE(c.EndBlock());
  }
  TXQStream c;
  ASSERT_TRUE(c.OpenStream(ofRead, host));
  TMemoryStream compact;
  // CompactTo writes into a new stream only what a reader keeps; the result must be smaller and
  // still open with no error.
  ASSERT_TRUE(c.CompactTo(compact, nullptr));
  EXPECT_LT(compact.Size(), host.Size());
  TXQStream r;
  ASSERT_TRUE(r.OpenStream(ofRead, compact));
  EXPECT_EQ(LastErrorCode(), 0);
  // A, plus the group known only by ID 9 from its orphan block, make two.
  ASSERT_EQ(r.Groups().size(), 2u);
  const TXHeaderBlock& b = *r.FindGroup("A")->Blocks[0];
  EXPECT_EQ(ReadText(r, b, 0), std::string(4000, 'z'));
  EXPECT_EQ(ReadText(r, b, 1), "tail");
  EXPECT_EQ(ReadText(r, *r.FindGroupByID(9)->Blocks[0], 0), "orphan");
}

}  // namespace
}  // namespace velmora
