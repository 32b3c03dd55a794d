/*
 * Tests how the language filer writes a language project into a container and reads it back. A
 * project with words and one binary item is saved to bytes. The bytes are then either opened as a
 * generic container, to check its identity and block layout, or loaded through TXFiler::LoadObject
 * in header mode or full project mode. Loading refuses a different application version or
 * container name, and either direction refuses a mode that does not fit the object given.
 */
#include "lang/LgFiler.h"

#include <gtest/gtest.h>

#include "LangFiles.h"
#include "core/ErrorState.h"
#include "store/XStream.h"

namespace velmora {
namespace {

using testing::MakeLanguageFile;
using testing::StreamOf;

const std::string kWords = "00000001=26\r\n8100BEF5=Odustani\r\n";

// Sets every header property the tests check, the words, and one item whose payload is six bytes
// under the data class .gif.
std::unique_ptr<TXLgProject> ProjectWithItem() {
  RegisterLangClasses();
  auto project = New<TXLgProject>();
  project->Name = "Hrvatski";
  project->LgID = 26;
  project->AppID = 111;
  project->AppVer = 510;
  project->Author = "Velmora";
  project->Words().Write(kWords.data(), static_cast<int64_t>(kWords.size()));
  TXBI* item = project->BinaryItems().Add();
  item->Name = "flag";
  TMemoryStream data = StreamOf("GIF89a");
  item->Stream().LoadFromStream(".gif", data);
  return project;
}

// Lists each record's kind in stored order, so a block's layout can be compared as a whole.
std::vector<int32_t> RecordKinds(const TXHeaderBlock& block) {
  std::vector<int32_t> kinds;
  for (const TXRResRec& r : block.Records)
    kinds.push_back(r.Kind);
  return kinds;
}

TEST(LgFilerTest, LanguageFileLayout) {
  auto project = ProjectWithItem();
  auto filer = New<TXLgFiler>();
  filer->Prepare(project.get(), TXLgFiler::kModeProject, {});
  std::string bytes;
  ASSERT_TRUE(filer->SaveToBytes(bytes)) << LastErrorText();

  TMemoryStream stream = StreamOf(bytes);
  auto container = New<TXQStream>();
  ASSERT_TRUE(container->OpenStream(ofRead, stream));
  const TXStreamIdentity& id = container->Identity();
  // The identity fields come from the filer; AppID and AppVer come from the project.
  EXPECT_EQ(id.Kind, 100);
  EXPECT_EQ(id.AppID, 111);
  EXPECT_EQ(id.AppVer, 510);
  EXPECT_EQ(id.Id5, 0);
  EXPECT_EQ(id.Id6, 0);
  EXPECT_EQ(id.Name, "Language");
  TXStreamGroup* group = container->FindGroup("Language");
  ASSERT_NE(group, nullptr);
  // There are two blocks: the first holds the header and words, the second holds the binary item.
  ASSERT_EQ(group->Blocks.size(), 2u);
  EXPECT_EQ(group->Blocks[0]->Kind, 3);
  EXPECT_EQ(RecordKinds(*group->Blocks[0]), (std::vector<int32_t>{-3, -6, -2}));
  EXPECT_EQ(group->Blocks[1]->Kind, 4);
  EXPECT_EQ(RecordKinds(*group->Blocks[1]), (std::vector<int32_t>{-1, -4, -6, -2}));
  std::string words;
  // Reads back the text stored in the first block. It matches the words byte for byte, line ends
  // included.
  container->ReadGroupRecordText("Language", 0, true, nullptr, 2, words);
  EXPECT_EQ(words, kWords);
  // The item's bytes travel once, as its payload, not again in its text.
  std::string itemText, itemData;
  container->ReadGroupRecordText("Language", 1, true, nullptr, 1, itemText);
  container->ReadGroupRecordText("Language", 1, true, nullptr, 3, itemData);
  EXPECT_NE(itemText.find("flag"), std::string::npos) << itemText;
  EXPECT_EQ(itemText.find("474946383961"), std::string::npos) << itemText;
  EXPECT_EQ(itemData, "GIF89a");
}

TEST(LgFilerTest, HeaderModeReadsOnlyTheHeader) {
  auto source = ProjectWithItem();
  auto filer = New<TXLgFiler>();
  filer->Prepare(source.get(), TXLgFiler::kModeProject, {});
  std::string bytes;
  ASSERT_TRUE(filer->SaveToBytes(bytes));

  // A project read in header mode gets its properties, not its words or items.
  auto project = New<TXLgProject>();
  // These values must match the file's, or loading fails with a bad header.
  project->AppID = 111;
  project->AppVer = 510;
  TMemoryStream stream = StreamOf(bytes);
  ASSERT_TRUE(TXFiler::LoadObject<TXLgFiler>(stream, project.get(), false, nullptr, {},
                                             TXLgFiler::kModeHeader));
  EXPECT_EQ(project->Name, "Hrvatski");
  EXPECT_EQ(project->LgID, 26u);
  EXPECT_EQ(project->Author, "Velmora");
  EXPECT_EQ(project->Words().Size(), 0);
  EXPECT_EQ(project->BinaryItems().Count(), 0);

  // The same stream loaded again in project mode now fills in the words and the item.
  ASSERT_TRUE(TXFiler::LoadObject<TXLgFiler>(stream, project.get(), false, nullptr, {},
                                             TXLgFiler::kModeProject));
  EXPECT_EQ(project->Words().ToString(), kWords);
  ASSERT_EQ(project->BinaryItems().Count(), 1);
  EXPECT_EQ(project->BinaryItems().Items(0)->Stream().DataStream().ToString(), "GIF89a");
}

TEST(LgFilerTest, ContainersThatAreNotLanguageFilesOfTheApplicationFail) {
  RegisterLangClasses();
  const std::string good = MakeLanguageFile("Hrvatski", 26, kWords);
  // The same content under another name in the container's file header.
  auto project = ProjectWithItem();
  auto filer = New<TXLgFiler>();
  filer->Prepare(project.get(), TXLgFiler::kModeProject, {});
  // Only the container name differs from a valid language file.
  filer->Identity.Name = "Languages";
  std::string renamed;
  ASSERT_TRUE(filer->SaveToBytes(renamed));

  struct Case {
    const char* what;
    std::string bytes;
    uint32_t appVer;
    int32_t code;
  };
  const Case cases[] = {
      {"another version", good, 511, errc::BadHeader},
      {"another name", renamed, 510, errc::BadHeader},
  };
  for (const Case& c : cases) {
    auto header = New<TXLgHeader>();
    header->AppID = 111;
    header->AppVer = c.appVer;
    TMemoryStream stream = StreamOf(c.bytes);
    // Each failure sets BadHeader and leaves LgID at 0, which shows that nothing was loaded.
    EXPECT_FALSE(TXFiler::LoadObject<TXLgFiler>(stream, header.get(), false, nullptr, {},
                                                TXLgFiler::kModeHeader))
        << c.what;
    EXPECT_EQ(LastErrorCode(), c.code) << c.what;
    EXPECT_EQ(header->LgID, 0u) << c.what;
  }
}

TEST(LgFilerTest, ModeThatDoesNotFitTheObjectFails) {
  const std::string bytes = MakeLanguageFile("Hrvatski", 26, kWords);
  auto header = New<TXLgHeader>();
  header->AppID = 111;
  header->AppVer = 510;
  TMemoryStream stream = StreamOf(bytes);
  // A header object loaded in project mode fails with ReadFailed, and the error text names the
  // mode.
  EXPECT_FALSE(TXFiler::LoadObject<TXLgFiler>(stream, header.get(), false, nullptr, {},
                                              TXLgFiler::kModeProject));
  EXPECT_EQ(LastErrorCode(), errc::ReadFailed);
  EXPECT_NE(LastErrorText().find("mode 0"), std::string::npos) << LastErrorText();

  auto filer = New<TXLgFiler>();
  // Preparing a header object with mode 7 makes the save fail with WriteFailed.
  filer->Prepare(header.get(), 7, {});
  std::string out;
  EXPECT_FALSE(filer->SaveToBytes(out));
  EXPECT_EQ(LastErrorCode(), errc::WriteFailed);
}

}  // namespace
}  // namespace velmora
