// Loads arbitrary bytes as an install package (in memory and streamed from a
// file) and as an undo log. A package that loads must save and load again
// with the same items, the streamed script must have the same items as the
// one in memory, and every file item that installs from the stream must
// write exactly the bytes the in-memory item holds. Mutants get their CRCs
// recomputed, so most of them reach the filer's record and index handling.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "ContainerCrcFixer.h"
#include "core/ErrorState.h"
#include "install/PackageFiler.h"
#include "install/PackageReader.h"

namespace {
namespace fs = std::filesystem;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder for one input's files, removed with the object.
class TXScratch {
 public:
  TXScratch() : dir_(fs::temp_directory_path() / ("package-fuzz-" + std::to_string(getpid()))) {
    fs::create_directories(dir_);
  }
  ~TXScratch() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  TXScratch(const TXScratch&) = delete;
  TXScratch& operator=(const TXScratch&) = delete;
  const fs::path& Dir() const { return dir_; }

 private:
  fs::path dir_;
};
}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  return velmora::MutateWithFixedCrcs(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velmora::RegisterPackageClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velmora;
  {
    TMemoryStream host(std::span(data, size));
    auto undo = New<TXUndo>();
    TXFiler::LoadObject<TXUninstallFiler>(host, undo.get());
  }

  TMemoryStream host(std::span(data, size));
  auto memory = New<TXInstall>();
  const bool loaded = LoadInstallPackage(host, *memory);

  const TXScratch scratch;
  const fs::path file = scratch.Dir() / "input.xpk";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto streamed = New<TXInstall>();
  const bool opened = OpenInstallPackage(file.string(), *streamed);
  if (!loaded) return 0;
  // Both readers read the same records; only the file bytes differ in where
  // they are read, and the in-memory reader reads them all.
  if (opened) Check(streamed->Items().Count() == memory->Items().Count());

  std::string saved;
  auto filer = New<TXInstallFiler>();
  filer->Prepare(memory.get(), 0, {});
  Check(filer->SaveToBytes(saved));
  TMemoryStream again(std::span(reinterpret_cast<const uint8_t*>(saved.data()), saved.size()));
  auto reloaded = New<TXInstall>();
  Check(LoadInstallPackage(again, *reloaded));
  Check(reloaded->Items().Count() == memory->Items().Count());

  if (!opened) return 0;
  const fs::path target = scratch.Dir() / "out.bin";
  for (int32_t i = 0; i < streamed->Items().Count(); ++i) {
    auto* item = dynamic_cast<TXUIFileItem*>(streamed->Items().Items(i));
    const auto* kept = dynamic_cast<TXUIFileItem*>(memory->Items().Items(i));
    if (!item || !kept) continue;
    item->FileName = target.string();
    item->Options = optfNone;
    item->Data().TimeStamp = TDateTime{};
    item->Data().Version.clear();
    item->SaveUndo = false;
    fs::remove(target);
    TXUndoRecords undo;
    if (item->Execute(undo)) Check(ReadAll(target) == kept->Data().DataStream().ToString());
  }
  return 0;
}
