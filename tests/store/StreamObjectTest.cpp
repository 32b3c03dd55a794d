/*
 * Tests TXStreamObject and the streams it is built on: the Data and CData binary properties that
 * carry a payload in object text, loading, assigning and clearing, the items and boxes that hold
 * stream objects, a window over a host stream, a string stream, payload writing and reading with
 * CRC and progress, decompression in small reads and the CRC helpers.
 */
#include "store/StreamObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/ErrorState.h"
#include "store/Crc32.h"
#include "store/HelperStreams.h"
#include "store/ObjectText.h"
#include "support/TempHome.h"

namespace velmora {
namespace {

// Looks up a binary property of the object's class by name, in a linear search; null when there is
// none.
const BinaryPropertyInfo* FindBinary(const TObject& o, std::string_view name) {
  for (const BinaryPropertyInfo* b : o.GetClass().BinaryProperties()) {
    if (b->Name == name) return b;
  }
  return nullptr;
}

// Compressed is set after the load, and PersistsDataOrCDataAsCompressedSays shows that it chooses
// which binary property is written.
std::unique_ptr<TXStreamObject> WithData(std::string_view bytes, bool compressed) {
  auto o = New<TXStreamObject>();
  TXRawStringStream s{std::string(bytes)};
  EXPECT_TRUE(o->LoadFromStream(".bin", s));
  o->Compressed = compressed;
  return o;
}

TEST(StreamObject, PersistsDataOrCDataAsCompressedSays) {
  struct Case {
    std::string data;
    bool compressed;
    bool data_written;
    bool cdata_written;
  };
  // Compressed data goes to CData, plain data to Data, and empty data to neither.
  for (const Case& c :
       {Case{"0123456789", true, false, true}, Case{"0123456789", false, true, false},
        Case{"", true, false, false}, Case{"", false, false, false}}) {
    SCOPED_TRACE(c.data + (c.compressed ? " compressed" : " plain"));
    auto o = WithData(c.data, c.compressed);
    EXPECT_EQ(FindBinary(*o, "Data")->HasData(*o), c.data_written);
    EXPECT_EQ(FindBinary(*o, "CData")->HasData(*o), c.cdata_written);
  }
  // Nothing is written once the Stored flag is cleared.
  auto o = WithData("abc", false);
  o->SetStored(false);
  EXPECT_FALSE(FindBinary(*o, "Data")->HasData(*o));
}

TEST(StreamObject, RoundTripsThroughTheObjectText) {
  RegisterStreamObjectClasses();
  std::string random(3000, '\0');
  // Each byte is (i*7919)>>3 cut to 8 bits; e.g. i = 1 gives 989, so the byte is 221.
  for (size_t i = 0; i < random.size(); ++i)
    random[i] = static_cast<char>((i * 7919u) >> 3);
  for (bool compressed : {false, true}) {
    auto o = WithData(random, compressed);
    o->Name = "Logo";
    o->Version = "1.2.3.4";
    o->TimeStamp = {45000.5};
    std::string text;
    ASSERT_TRUE(WriteObjectText(*o, text, false, false)) << LastErrorCode();
    EXPECT_NE(text.find(compressed ? "CData" : "Data"), std::string::npos);
    auto back = ReadObjectText(text, false);
    auto* so = dynamic_cast<TXStreamObject*>(back.get());
    ASSERT_NE(so, nullptr) << text;
    EXPECT_EQ(so->DataStream().ToString(), random);
    EXPECT_EQ(so->Size, 3000);
    EXPECT_EQ(so->Compressed, compressed);
    EXPECT_EQ(so->Version, "1.2.3.4");
    EXPECT_EQ(so->DataClass, ".bin");
    EXPECT_EQ(so->TimeStamp.Value, 45000.5);
  }
}

// A zlib stream cut in half still gives the bytes inflated before the cut, so CData keeps a
// partial result, with a size strictly between 0 and 100000.
TEST(StreamObject, CDataKeepsWhatADamagedStreamGave) {
  const std::string text(100000, 'k');
  std::vector<uint8_t> z =
      ZCompress(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  z.resize(z.size() / 2);
  auto o = New<TXStreamObject>();
  FindBinary(*o, "CData")->Read(*o, z);
  EXPECT_GT(o->DataStream().Size(), 0);
  EXPECT_LT(o->DataStream().Size(), 100000);
}

// DataClass is the file's extension in lower case (.XLG gives .xlg) and Size its byte count, 15.
// Clear empties the data, DataClass and Width but not Compressed. A missing file fails with
// errc::FileMissing and empties the object. LoadFromObject refuses an object that is not a stream
// object and copies Compressed from one that is.
TEST(StreamObject, LoadFromFileAssignAndClear) {
  const auto dir = std::filesystem::path(std::getenv("TMPDIR"));
  testing::WriteFile(dir / "Table.XLG", "container bytes");
  auto o = New<TXCustomSizeStreamObject>();
  ASSERT_TRUE(o->LoadFromFile((dir / "Table.XLG").string()));
  EXPECT_EQ(o->DataClass, ".xlg");
  EXPECT_EQ(o->Size, 15);
  o->Width = 64;
  o->Compressed = true;
  o->LgID = 26;

  auto copy = New<TXCustomSizeStreamObject>();
  copy->Assign(o.get());
  EXPECT_EQ(copy->DataStream().ToString(), "container bytes");
  EXPECT_EQ(copy->Width, 64);
  EXPECT_EQ(copy->LgID, 26u);
  EXPECT_TRUE(copy->Compressed);

  copy->Clear();
  EXPECT_TRUE(copy->IsEmpty());
  EXPECT_TRUE(copy->DataClass.empty());
  EXPECT_EQ(copy->Width, 0);
  EXPECT_TRUE(copy->Compressed);  // stays

  EXPECT_FALSE(o->LoadFromFile((dir / "missing.png").string()));
  EXPECT_EQ(LastErrorCode(), errc::FileMissing);
  EXPECT_TRUE(o->IsEmpty());
  auto notAStream = New<TXStringItem>();
  EXPECT_FALSE(o->LoadFromObject(notAStream.get()));
  o->Compressed = false;
  EXPECT_TRUE(o->LoadFromObject(copy.get()));
  EXPECT_TRUE(o->Compressed);
}

// Assigning an item copies its Name and its stream object; clearing Stored on the item clears it
// on its stream object too.
TEST(StreamObject, ItemsAndBoxesAssignTheirStreamObjects) {
  TXStreamCollection<TXStreamItem> items;
  TXStreamItem* a = items.Add();
  TXStreamItem* b = items.Add();
  TXRawStringStream s("payload");
  a->Stream().LoadFromStream(".txt", s);
  a->Name = "first";
  b->Assign(a);
  EXPECT_EQ(b->Stream().DataStream().ToString(), "payload");
  EXPECT_EQ(b->Name, "first");
  b->SetStored(false);
  EXPECT_FALSE(b->Stream().Stored());

  auto box1 = New<TXStreamBox>();
  auto box2 = New<TXStreamBox>();
  box1->Data().Assign(&a->Stream());
  box2->Assign(box1.get());
  EXPECT_EQ(box2->Data().DataStream().ToString(), "payload");
  EXPECT_EQ(box2->Data().DataClass, ".txt");
}

// With a 120-byte host and a start of 50, the window holds the 70 host bytes after 50, and a
// negative size clamps to 0. After SetSize(10), a read gives 10 bytes and leaves the host at 60,
// which is 50 + 10.
TEST(HelperStreams, SubStreamIsAWindowOfItsHost) {
  TMemoryStream host;
  host.SetSize(120);
  TXSubStream sub(host, 50, 100);
  EXPECT_EQ(sub.Size(), 70);
  char buf[100];
  sub.SetPosition(0);
  EXPECT_EQ(sub.Read(buf, 100), 70);
  sub.SetSize(-5);
  EXPECT_EQ(sub.Size(), 0);
  // A host before the window is moved to its start on reading.
  sub.SetSize(10);
  host.SetPosition(0);
  EXPECT_EQ(sub.Read(buf, 100), 10);
  EXPECT_EQ(host.Position(), 60);
}

// A write cuts off what follows: abc written at 2 into ten digits leaves 01abc, and seeks clamp to
// 0 and to the new size, 5.
TEST(HelperStreams, RawStringStreamCutsAfterAWrite) {
  TXRawStringStream s("0123456789");
  s.SetPosition(2);
  s.WriteBuffer("abc", 3);
  EXPECT_EQ(s.DataString(), "01abc");
  EXPECT_EQ(s.Seek(100, TSeekOrigin::soBeginning), 5);
  EXPECT_EQ(s.Seek(-100, TSeekOrigin::soCurrent), 0);
}

// For compressed and stored payloads alike, WritePayload appends after a 4-byte head and reports
// the source's CRC and the stored size. ReadPayload from offset 4 restores the data, cuts a longer
// destination and ends its progress at 100. A stored size one too large fails with
// errc::ReadFailed, and a wrong CRC with errc::Mismatch.
TEST(HelperStreams, PayloadsRoundTripAndReportProgress) {
  struct Recorder : IXProgress {
    std::vector<int32_t> seen;
    void SetProgress(int32_t p) override { seen.push_back(p); }
  };
  std::string data;
  for (int i = 0; i < 300000; ++i)
    data += static_cast<char>('a' + (i * 31 % 26));
  for (bool compress : {true, false}) {
    TXRawStringStream source(data);
    TMemoryStream host;
    host.WriteBuffer("head", 4);
    Recorder writing;
    const TXPayloadInfo info = WritePayload(host, source, static_cast<int64_t>(data.size()),
                                            compress, kDefaultCompressionLevel, &writing);
    EXPECT_EQ(info.Crc, StreamCrc32(source));
    EXPECT_EQ(info.StoredSize, host.Size() - 4);
    EXPECT_EQ(writing.seen.back(), 100);
    TMemoryStream dest;
    dest.SetSize(1000000);  // a longer destination is cut to the payload
    Recorder reading;
    ASSERT_TRUE(ReadPayload(host, 4, info.StoredSize, compress, info.Crc, dest, &reading));
    EXPECT_EQ(dest.ToString(), data);
    EXPECT_EQ(reading.seen.back(), 100);
    ClearError();
    EXPECT_FALSE(ReadPayload(host, 4, info.StoredSize + 1, compress, info.Crc, dest));
    EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
    ClearError();
    EXPECT_FALSE(ReadPayload(host, 4, info.StoredSize, compress, info.Crc ^ 1, dest));
    EXPECT_EQ(LastErrorCode(), errc::Mismatch);
  }
}

// The inflater may take all input before it hands out all output: a reader
// that asks for little at a time still gets every byte after the input ended,
// and a stream cut short still fails.
TEST(HelperStreams, DecompressionInSmallReadsDrainsTheInflater) {
  std::string data;
  for (int i = 0; i < 8200; ++i)
    data += "install package folder "[i % 23];
  const std::vector<uint8_t> packed =
      ZCompress(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  // The data is read one byte at a time, first from the whole stream, then from the stream with
  // its last 3 bytes cut off.
  for (const size_t keep : {packed.size(), packed.size() - 3}) {
    TMemoryStream host(std::span<const uint8_t>(packed.data(), keep));
    TXZDecompressionStream z(host);
    std::string out;
    for (char c = 0; z.Read(&c, 1) == 1;)
      out += c;
    if (keep == packed.size()) {
      EXPECT_EQ(out, data);
      EXPECT_TRUE(z.Ended());
      EXPECT_FALSE(z.Failed());
    } else {
      EXPECT_TRUE(z.Failed());
    }
  }
}

TEST(HelperStreams, CrcHelpers) {
  TXRawStringStream s("123456789");
  EXPECT_EQ(StreamCrc32(s), 0xCBF43926u);  // the check value of CRC-32/ISO-HDLC
  EXPECT_TRUE(CheckStreamCrc32(s, 0, 9, 0xCBF43926u));
  ClearError();
  EXPECT_FALSE(CheckStreamCrc32(s, 0, 9, 1));
  EXPECT_EQ(LastErrorCode(), errc::Mismatch);
  ClearError();
  // Offset 5 and 10 run past the end of the 9-byte stream, which gives 0 and errc::ChecksumFailed.
  EXPECT_EQ(StreamCrc32(s, 5, 10), 0u);
  EXPECT_EQ(LastErrorCode(), errc::ChecksumFailed);
}

}  // namespace
}  // namespace velmora
