/*
 * Saves, loads and installs packages and undo logs through the container stream. It checks a saved
 * package's block layout and loading it into memory or opening it for streaming. It also checks
 * that a missing data entry loads empty, that cut-short packages are refused while cut undo logs
 * still load, and that failure messages name the file. Further packages can be appended, and
 * streamed files install in both streaming modes, in any item order and despite a damaged payload.
 * SampleScript and StreamScript build the scripts and Bytes gives repeatable contents.
 * TXStreamingMode sets the process-wide streaming mode for one test and restores the earlier mode
 * when it is destroyed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ErrorState.h"
#include "install/Execution.h"
#include "install/InstallContext.h"
#include "install/PackageFiler.h"
#include "install/PackageReader.h"
#include "platform/PathMacros.h"
#include "store/ObjectText.h"
#include "store/XStream.h"
#include "support/TempHome.h"

namespace velmora {
namespace {
namespace fs = std::filesystem;
using testing::ReadFile;

class PackageTest : public ::testing::Test {
 protected:
  // Registration and the resets come before any package is saved or loaded. Every test writes
  // under HOME/pkg, with install targets in subfolders of it.
  void SetUp() override {
    RegisterPackageClasses();
    RegisterPathExpanders();
    ResetPathValues();
    ResetInstallContext();
    folder_ = fs::path(std::getenv("HOME")) / "pkg";
    fs::create_directories(folder_);
  }
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

// Compressible and random stretches, the same for the same size and seed.
std::string Bytes(size_t size, unsigned seed) {
  // xorshift maps zero to zero, so the state must start nonzero. The multiplier is odd, so any
  // nonzero seed+1 gives a nonzero product modulo 2^64.
  uint64_t x = 0x9E3779B97F4A7C15ull * (seed + 1);
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Even 4096-byte stretches use only 'a' to 'c', while odd stretches take the low byte of the
    // state.
    bytes[i] = static_cast<char>((i / 4096) % 2 ? x : 'a' + x % 3);
  }
  return bytes;
}

// Sets Size to the byte count written to the stream and fixes Version and TimeStamp, which tests
// later read back. It returns the stored item so callers can set more fields, such as Component.
TXUIFileItem* AddFile(TXInstall& script, const std::string& name, const std::string& bytes) {
  auto* file = script.Add(New<TXUIFileItem>());
  file->Section = isFile;
  file->FileName = "<install>" + name;
  file->Data().Version = "5.3.0.7";
  file->Data().TimeStamp = TDateTime{45000.5};
  file->Data().DataStream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  file->Data().Size = static_cast<int64_t>(bytes.size());
  return file;
}

// Five items, two of them files, and a top image.
std::unique_ptr<TXInstall> SampleScript() {
  auto script = New<TXInstall>();
  script->Title = "Velmora 5.3";
  // The <pf> and later <group> macros are stored unexpanded; the load test checks they come back
  // as written.
  script->DefaultFolderName = "<pf>Velmora\\";
  script->SetLgID(26);
  // These 9 bytes are what the layout test finds in the root block's third record.
  script->Design().TopImage().DataStream().WriteBuffer("PNG-bytes", 9);
  script->Add(New<TXUIFolderItem>())->FolderName = "<install>";
  AddFile(*script, "velmora", Bytes(70000, 1));
  auto* text = script->Add(New<TXUITextItem>());
  text->TextName = "readme";
  text->Text = "Hello";
  AddFile(*script, "lib/one.so", Bytes(300, 2));
  script->Add(New<TXUIRegValItem>())->KeyName = "Software\\Velmora\\<group>";
  return script;
}

// Compares file contents without printing megabytes on a mismatch.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  // Only the two sizes and the first differing index are reported. When one string is a prefix of
  // the other, that index equals the shorter size.
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
    ++at;
  return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at " << at;
}

std::string DataOf(const TXUIFileItem& item) {
  return item.Data().DataStream().ToString();
}

// The layout of the container group: the root block with its index and top
// image, then one block per item; file items carry a fourth record with
// their bytes, and their object text carries none of them.
TEST_F(PackageTest, PackageBlocksFollowTheItems) {
  auto script = SampleScript();
  ASSERT_TRUE(SaveInstallPackage(PathOf("p.xpk"), *script)) << LastErrorText();

  TXQStream container;
  ASSERT_TRUE(container.OpenFile(ofRead, PathOf("p.xpk")));
  ASSERT_TRUE(container.EndSeen());
  const TXStreamGroup* group = container.FindGroup("Data");
  ASSERT_NE(group, nullptr);
  // One root block plus one block per item: folder, file, text, file, registry value.
  ASSERT_EQ(group->Blocks.size(), 6u);
  // The two file blocks, 2 and 4, carry 4 records and every other block 3. The root's three
  // records include the image.
  const std::vector<int32_t> counts = {3, 3, 4, 3, 4, 3};
  for (size_t b = 0; b < 6; ++b) {
    EXPECT_EQ(group->Blocks[b]->Count(), counts[b]) << "block " << b;
    EXPECT_EQ(group->Blocks[b]->Kind, b == 0 ? 3 : 4) << "block " << b;
  }
  const auto kinds = [&](size_t b) {
    std::vector<int32_t> k;
    for (const TXRResRec& r : group->Blocks[b]->Records)
      k.push_back(r.Kind);
    return k;
  };
  // By the reads below, the root's records 0 and 2 are its object text and its image. A file
  // block's records 1 and 2 are the item's object text and its data index.
  EXPECT_EQ(kinds(0), (std::vector<int32_t>{-3, -6, -1001}));
  EXPECT_EQ(kinds(2), (std::vector<int32_t>{-1, -3, -6, -2}));
  EXPECT_EQ(kinds(3), (std::vector<int32_t>{-1, -3, -6}));

  std::string rootText, fileText, fileIndex, imageText;
  ASSERT_TRUE(container.ReadGroupRecordText("Data", 0, false, nullptr, 0, rootText));
  ASSERT_TRUE(container.ReadGroupRecordText("Data", 0, false, nullptr, 2, imageText));
  ASSERT_TRUE(container.ReadGroupRecordText("Data", 2, false, nullptr, 1, fileText));
  ASSERT_TRUE(container.ReadGroupRecordText("Data", 2, false, nullptr, 2, fileIndex));
  EXPECT_EQ(imageText, "PNG-bytes");
  // The image must live only in its own record; its encoded bytes must not appear in the root's
  // object text.
  EXPECT_EQ(rootText.find("504E47"), std::string::npos) << "top image bytes in the root's text";
  EXPECT_NE(fileText.find("5.3.0.7"), std::string::npos);
  // The file's object text keeps Version but carries no embedded data, neither as a CData element
  // nor as a Data property.
  EXPECT_EQ(fileText.find("CData"), std::string::npos);
  EXPECT_EQ(fileText.find("<p name=\"Data\">"), std::string::npos);
  // The data index names the Data entry and holds the value 3, the position of the fourth record.
  EXPECT_NE(fileIndex.find(">Data<"), std::string::npos);
  EXPECT_NE(fileIndex.find(">3<"), std::string::npos);
}

// Loading a package gives back the items with their bytes, the top image and
// the texts with their macros as they were written; the streaming reader
// gives the same script, with the bytes left in the package until installed.
TEST_F(PackageTest, PackageLoadsBackInMemoryAndStreaming) {
  auto script = SampleScript();
  ASSERT_TRUE(SaveInstallPackage(PathOf("p.xpk"), *script));
  // A folder set after saving must not appear in the loaded texts, which keep <install> and the
  // other macros as written.
  InstallContext().InstallFolder = "/should/not/appear/";

  auto loaded = New<TXInstall>();
  TFileStream in(PathOf("p.xpk"), TFileMode::fmOpenRead);
  ASSERT_TRUE(LoadInstallPackage(in, *loaded)) << LastErrorText();
  auto streamed = New<TXInstall>();
  // LoadInstallPackage reads from an open stream, while OpenInstallPackage takes a path.
  ASSERT_TRUE(OpenInstallPackage(PathOf("p.xpk"), *streamed)) << LastErrorText();

  for (TXInstall* s : {loaded.get(), streamed.get()}) {
    ASSERT_EQ(s->Items().Count(), 5);
    EXPECT_EQ(s->Title, "Velmora 5.3");
    EXPECT_EQ(s->DefaultFolderName, "<pf>Velmora\\");
    EXPECT_EQ(s->Design().TopImage().DataStream().ToString(), "PNG-bytes");
    for (int32_t i = 0; i < 5; ++i)
      EXPECT_TRUE(SameItem(s->Items().Items(i), script->Items().Items(i))) << "item " << i;
    EXPECT_EQ(static_cast<TXUIFolderItem*>(s->Items().Items(0))->FolderName, "<install>");
    // The five items split into four actions and one text.
    EXPECT_EQ(s->Actions().size(), 4u);
    EXPECT_EQ(s->Texts().size(), 1u);
    const auto* file = static_cast<TXUIFileItem*>(s->Items().Items(1));
    EXPECT_EQ(file->Data().Version, "5.3.0.7");
    EXPECT_EQ(file->Data().TimeStamp.Value, 45000.5);
  }
  EXPECT_TRUE(
      SameBytes(DataOf(*static_cast<TXUIFileItem*>(loaded->Items().Items(1))), Bytes(70000, 1)));
  EXPECT_TRUE(
      SameBytes(DataOf(*static_cast<TXUIFileItem*>(loaded->Items().Items(3))), Bytes(300, 2)));
  EXPECT_TRUE(static_cast<TXUIFileItem*>(streamed->Items().Items(1))->Data().IsEmpty());
}

// A file item whose data index has no "Data" entry (an item written by
// another tool) loads with an empty data stream, and the rest still loads.
TEST_F(PackageTest, FileItemWithoutDataEntryLoadsEmpty) {
  auto item = New<TXUIFileItem>();
  item->FileName = "<install>empty.txt";
  std::string itemText, indexText;
  ASSERT_TRUE(WriteObjectText(*item, itemText, false, true));
  // The same empty index goes into both blocks, so the file's block has no Data entry.
  ASSERT_TRUE(WriteObjectText(*New<TXDataIndex>(), indexText, false, true));
  auto root = New<TXInstall>();
  root->Title = "T";
  std::string rootText;
  ASSERT_TRUE(WriteObjectText(*root, rootText, false, true));

  TMemoryStream bytes;
  {
    TXQStream c;
    ASSERT_TRUE(c.OpenStream(ofCreate | ofWrite, bytes));
    ASSERT_TRUE(c.AddGroupNamed("Data", nullptr));
    // The last argument matches the records written after it: 2 for the root block and 3 for the
    // item block. The kinds 3 and 4 are the ones the layout test sees.
    ASSERT_TRUE(c.BeginBlockInGroup("Data", 3, false, nullptr, 2));
    ASSERT_TRUE(c.WriteTextRecord(-3, rootText));
    ASSERT_TRUE(c.WriteTextRecord(-6, indexText));
    ASSERT_TRUE(c.EndBlockRaised(nullptr, false));
    ASSERT_TRUE(c.BeginBlockInGroup("Data", 4, false, nullptr, 3));
    ASSERT_TRUE(c.WriteTextRecord(-1, ""));
    ASSERT_TRUE(c.WriteTextRecord(-3, itemText));
    ASSERT_TRUE(c.WriteTextRecord(-6, indexText));
    ASSERT_TRUE(c.EndBlockRaised(nullptr, false));
    // Close finishes the container inside the scope, so the memory stream is complete before it is
    // rewound and loaded.
    c.Close();
  }
  bytes.SetPosition(0);
  auto loaded = New<TXInstall>();
  ASSERT_TRUE(LoadInstallPackage(bytes, *loaded)) << LastErrorText();
  ASSERT_EQ(loaded->Items().Count(), 1);
  const auto* file = dynamic_cast<TXUIFileItem*>(loaded->Items().Items(0));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->FileName, "<install>empty.txt");
  EXPECT_TRUE(file->Data().IsEmpty());
  // This root has no image record, and it loads with an empty top image.
  EXPECT_TRUE(loaded->Design().TopImage().IsEmpty());
}

// A package cut short has no end chunk: it must not load (error 47), while
// an undo log in that state still loads up to its last complete block.
TEST_F(PackageTest, MissingEndChunkRejectsPackagesButNotUndoLogs) {
  auto script = SampleScript();
  ASSERT_TRUE(SaveInstallPackage(PathOf("p.xpk"), *script));
  auto undo = New<TXUndo>();
  undo->Add(TXUIDelFileItem::Make("/a", eoIgnore));
  undo->Add(TXUIDelFolderItem::Make("/b/", eoIgnore));
  ASSERT_TRUE(SaveUndoLogFile(PathOf("u.log"), *undo));
  for (const char* name : {"p.xpk", "u.log"}) {
    std::string bytes = ReadFile(folder_ / name);
    // Each file must end with a 16-byte chunk that begins with this tag. Removing exactly those
    // bytes leaves everything before them intact.
    ASSERT_EQ(bytes.substr(bytes.size() - 16, 4), "XXEQ");
    // The last link points at the end of the file: the chain ends there.
    bytes.resize(bytes.size() - 16);
    testing::WriteFile(folder_ / (std::string("cut-") + name), bytes);
  }
  std::string bytes = ReadFile(folder_ / "cut-p.xpk");
  // The cut package fails both from memory and when opened by path. Each reports NoEndMarker, and
  // the opened one also names the file in the error text.
  TMemoryStream cut(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  auto loaded = New<TXInstall>();
  EXPECT_FALSE(LoadInstallPackage(cut, *loaded));
  EXPECT_EQ(LastErrorCode(), errc::NoEndMarker);
  EXPECT_FALSE(OpenInstallPackage(PathOf("cut-p.xpk"), *loaded));
  EXPECT_EQ(LastErrorCode(), errc::NoEndMarker);
  EXPECT_NE(LastErrorText().find("cut-p.xpk"), std::string::npos);

  auto log = New<TXUndo>();
  // The cut log still yields both records.
  ASSERT_TRUE(LoadUndoLogFile(PathOf("cut-u.log"), *log)) << LastErrorText();
  EXPECT_EQ(log->Items().Count(), 2);
}

TEST_F(PackageTest, LoadingFailuresNameTheFile) {
  auto script = New<TXInstall>();
  EXPECT_FALSE(OpenInstallPackage(PathOf("missing.xpk"), *script));
  // A missing package and a missing undo log both give FileMissing.
  EXPECT_EQ(LastErrorCode(), errc::FileMissing);
  EXPECT_NE(LastErrorText().find("missing.xpk"), std::string::npos);
  auto log = New<TXUndo>();
  EXPECT_FALSE(LoadUndoLogFile(PathOf("missing.log"), *log));
  EXPECT_EQ(LastErrorCode(), errc::FileMissing);

  testing::WriteFile(folder_ / "junk.xpk", "not a container at all, just text");
  EXPECT_FALSE(OpenInstallPackage(PathOf("junk.xpk"), *script));
  // A file that is not a container gives some nonzero code; its text still names the file.
  EXPECT_NE(LastErrorCode(), 0);
  EXPECT_NE(LastErrorText().find("junk.xpk"), std::string::npos);
}

// Undo records go through the log and come back equal, in the same order.
TEST_F(PackageTest, UndoLogLoadsBackEqual) {
  auto undo = New<TXUndo>();
  undo->SetLgID(26);
  undo->optRestart = true;
  // First() is edited in place through a reference, so these settings are what the log saves.
  TXUIAppItem& entry = undo->AppItems().First();
  entry.optSaveLog = true;
  entry.Title = "Velmora 5.3";
  entry.UILog = "/home/u/Uninstall Information/vm/velmora.log";
  undo->Add(TXUIDelFolderItem::Make("/opt/Velmora/", eoIgnore));
  undo->Add(TXUIDelFileItem::Make("/opt/Velmora/velmora", eoIgnore));
  undo->Add(
      TXUIDelRegValItem::Make(HKEY_CURRENT_USER, "Software\\Velmora", "Path", eoIgnore, false));
  undo->Add(
      TXUIDelRegKeyItem::Make(HKEY_LOCAL_MACHINE, "Software\\Velmora", optrNone, eoShow, false));
  auto icon = New<TXUIDelIconItem>();
  icon->LinkName = "Velmora\\Velmora 5.3";
  // 0 differs from the starting FolderID of 2, so losing it on the round trip would show.
  icon->FolderID = 0;
  undo->Add(std::move(icon));
  auto deleteLog = TXUIDelFileItem::Make(entry.UILog, eoIgnore);
  // IsUndo is set after Make, on the record that deletes the log itself, so the flag must survive
  // the round trip too.
  deleteLog->IsUndo = true;
  undo->Add(std::move(deleteLog));
  ASSERT_TRUE(SaveUndoLogFile(PathOf("u.log"), *undo)) << LastErrorText();

  auto loaded = New<TXUndo>();
  ASSERT_TRUE(LoadUndoLogFile(PathOf("u.log"), *loaded)) << LastErrorText();
  ASSERT_EQ(loaded->Items().Count(), undo->Items().Count());
  for (int32_t i = 0; i < undo->Items().Count(); ++i)
    EXPECT_TRUE(SameItem(loaded->Items().Items(i), undo->Items().Items(i))) << "record " << i;
  EXPECT_EQ(loaded->GetLgID(), 26u);
  EXPECT_TRUE(loaded->optRestart);
  EXPECT_EQ(loaded->AppItems().First().UILog, entry.UILog);
  EXPECT_TRUE(loaded->AppItems().First().optSaveLog);
}

TEST_F(PackageTest, AppendAddsTheFurtherPackagesItemsInOrder) {
  auto first = SampleScript();
  ASSERT_TRUE(SaveInstallPackage(PathOf("a.xpk"), *first));
  auto second = New<TXInstall>();
  second->Add(New<TXUIFolderItem>())->FolderName = "<install>extra";
  AddFile(*second, "extra/data.bin", Bytes(5000, 3));
  ASSERT_TRUE(SaveInstallPackage(PathOf("b.xpk"), *second));
  // Appending this non-container fails, and the item count of 7 shows it adds nothing.
  testing::WriteFile(folder_ / "bad.xpk", "junk");

  auto memory = New<TXInstall>();
  auto streamed = New<TXInstall>();
  TFileStream a(PathOf("a.xpk"), TFileMode::fmOpenRead);
  TFileStream b(PathOf("b.xpk"), TFileMode::fmOpenRead);
  TFileStream bad(PathOf("bad.xpk"), TFileMode::fmOpenRead);
  ASSERT_TRUE(LoadInstallPackage(a, *memory));
  ASSERT_TRUE(AppendInstallPackage(b, *memory));
  EXPECT_FALSE(AppendInstallPackage(bad, *memory));
  ASSERT_TRUE(OpenInstallPackage(PathOf("a.xpk"), *streamed));
  ASSERT_TRUE(AppendInstallPackageFile(PathOf("b.xpk"), *streamed));
  EXPECT_FALSE(AppendInstallPackageFile(PathOf("bad.xpk"), *streamed));
  for (TXInstall* s : {memory.get(), streamed.get()}) {
    // Five items from a.xpk, then b.xpk's two at indices 5 and 6, giving 4 + 2 = 6 actions. The
    // title remains the first package's.
    ASSERT_EQ(s->Items().Count(), 7);
    EXPECT_EQ(s->Title, "Velmora 5.3");
    EXPECT_EQ(static_cast<TXUIFolderItem*>(s->Items().Items(5))->FolderName, "<install>extra");
    EXPECT_EQ(s->Actions().size(), 6u);
  }
  // Only the in-memory script is checked for bytes; the streamed one leaves them in the package.
  EXPECT_TRUE(
      SameBytes(DataOf(*static_cast<TXUIFileItem*>(memory->Items().Items(6))), Bytes(5000, 3)));
}

// Restores the streaming mode of the process when a test ends.
class TXStreamingMode {
 public:
  // Saves the mode in force before switching, and the destructor puts it back. An ASSERT that ends
  // the test early still restores it.
  explicit TXStreamingMode(TXPackageStreaming mode) : was_(PackageStreaming()) {
    SetPackageStreaming(mode);
  }
  ~TXStreamingMode() { SetPackageStreaming(was_); }

 private:
  // The mode that was in force before construction.
  TXPackageStreaming was_;
};

// A folder, then a.bin of 3 MiB plus 17 bytes, b.bin in component 1, an empty c.bin and d.bin of
// 1500000 bytes, at indices 0 to 4. Every item gets eoAbort, so any failing item makes RunInstall
// fail.
std::unique_ptr<TXInstall> StreamScript() {
  auto script = New<TXInstall>();
  script->Add(New<TXUIFolderItem>())->FolderName = "<install>";
  AddFile(*script, "a.bin", Bytes(3 * 1024 * 1024 + 17, 5));
  AddFile(*script, "b.bin", Bytes(200000, 6))->Component = 1;
  AddFile(*script, "c.bin", "");
  AddFile(*script, "d.bin", Bytes(1500000, 7));
  for (int32_t i = 0; i < script->Items().Count(); ++i)
    script->Items().Items(i)->ErrorOptions = eoAbort;
  return script;
}

// Files installed from an open package get their bytes streamed from it,
// in both streaming modes, whatever items are skipped between them.
TEST_F(PackageTest, StreamedFilesInstallByteForByte) {
  ASSERT_TRUE(SaveInstallPackage(PathOf("s.xpk"), *StreamScript()));
  // Each mode opens the package afresh and installs into its own folder.
  for (TXPackageStreaming mode : {TXPackageStreaming::ReadAhead, TXPackageStreaming::Direct}) {
    TXStreamingMode streaming(mode);
    const fs::path target = folder_ / (mode == TXPackageStreaming::Direct ? "direct" : "ahead");
    InstallContext().InstallFolder = target.string() + "/";
    auto script = New<TXInstall>();
    ASSERT_TRUE(OpenInstallPackage(PathOf("s.xpk"), *script)) << LastErrorText();
    ASSERT_TRUE(RunInstall(*script));
    EXPECT_TRUE(SameBytes(ReadFile(target / "a.bin"), Bytes(3 * 1024 * 1024 + 17, 5)));
    EXPECT_FALSE(fs::exists(target / "b.bin")) << "component 1 is not selected";
    // An empty payload still creates the file, with zero bytes.
    EXPECT_TRUE(fs::exists(target / "c.bin"));
    EXPECT_EQ(ReadFile(target / "c.bin"), "");
    EXPECT_TRUE(SameBytes(ReadFile(target / "d.bin"), Bytes(1500000, 7)));
  }
}

// Items that ask for their bytes out of script order (last first) get them
// all the same: the read-ahead starts over where it is asked.
TEST_F(PackageTest, StreamedFilesInAnyOrder) {
  ASSERT_TRUE(SaveInstallPackage(PathOf("s.xpk"), *StreamScript()));
  TXStreamingMode streaming(TXPackageStreaming::ReadAhead);
  InstallContext().InstallFolder = (folder_ / "any").string() + "/";
  auto script = New<TXInstall>();
  ASSERT_TRUE(OpenInstallPackage(PathOf("s.xpk"), *script));
  // The indices are d.bin, b.bin, a.bin, c.bin and a.bin again. The order runs backwards, and
  // a.bin is asked for twice. Executing items directly skips component selection, which is why
  // b.bin is written here.
  for (int32_t i : {4, 2, 1, 3, 1}) {
    TXUICustomItem* item = script->Items().Items(i);
    // Expansion comes before Execute so <install> resolves to the any folder.
    item->ExpandMacros();
    TXUndoRecords undo;
    EXPECT_TRUE(item->Execute(undo)) << i << ": " << LastErrorText();
  }
  EXPECT_TRUE(SameBytes(ReadFile(folder_ / "any/a.bin"), Bytes(3 * 1024 * 1024 + 17, 5)));
  EXPECT_TRUE(SameBytes(ReadFile(folder_ / "any/b.bin"), Bytes(200000, 6)));
  EXPECT_TRUE(SameBytes(ReadFile(folder_ / "any/d.bin"), Bytes(1500000, 7)));
}

// A payload damaged in the package fails its item: the file that was there
// stays as it was and no partial file is left beside it.
TEST_F(PackageTest, DamagedPayloadNeverReplacesAFile) {
  ASSERT_TRUE(SaveInstallPackage(PathOf("s.xpk"), *StreamScript()));
  int64_t at = 0;
  {
    TXQStream c;
    ASSERT_TRUE(c.OpenFile(ofRead, PathOf("s.xpk")));
    // Block 2 belongs to a.bin, after the root block and the folder's block. Its payload is record
    // 3, and the chosen byte lies halfway through the stored bytes.
    const TXHeaderBlock& block = *c.FindGroup("Data")->Blocks[2];  // a.bin
    at = block.PayloadPosition(3) + static_cast<int64_t>(block.Records[3].StoredSize / 2);
  }
  std::string bytes = ReadFile(folder_ / "s.xpk");
  // Inverting every bit guarantees the byte changes.
  bytes[static_cast<size_t>(at)] = static_cast<char>(~bytes[static_cast<size_t>(at)]);
  testing::WriteFile(folder_ / "s.xpk", bytes);

  for (TXPackageStreaming mode : {TXPackageStreaming::ReadAhead, TXPackageStreaming::Direct}) {
    TXStreamingMode streaming(mode);
    const fs::path target = folder_ / (mode == TXPackageStreaming::Direct ? "direct" : "ahead");
    // The earlier a.bin is written before the run. Afterwards it must keep its text and be the
    // folder's only entry, so no partial or temporary file may be left.
    testing::WriteFile(target / "a.bin", "the earlier a.bin");
    InstallContext().InstallFolder = target.string() + "/";
    auto script = New<TXInstall>();
    ASSERT_TRUE(OpenInstallPackage(PathOf("s.xpk"), *script));
    EXPECT_FALSE(RunInstall(*script)) << "the item aborts the run";
    EXPECT_EQ(ReadFile(target / "a.bin"), "the earlier a.bin");
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace velmora
