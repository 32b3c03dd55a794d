/*
 * Builds an install package from a manifest: it stamps each file item from its source, starts a
 * pool of compressing threads, and then saves the script through a filer whose file-data records
 * are fed by those threads. TXCompressor hands sources out in script order to worker threads. Each
 * worker stores a compressed file in memory or in a temporary file. The filer's writer takes the
 * results in the same order and blocks until each one is ready. One mutex and one condition
 * variable guard a shared byte budget that keeps the workers a bounded amount ahead of the writer.
 */
#include "install/PackageBuilder.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/ErrorState.h"
#include "core/Text.h"
#include "install/FileVersion.h"
#include "install/PackageFiler.h"
#include "platform/Files.h"
#include "store/Crc32.h"
#include "store/HelperStreams.h"
#include "store/XStream.h"

namespace velmora {
namespace fs = std::filesystem;
namespace {

// A fresh file in the temporary folder, created exclusively and removed with
// the object.
class TXTempFile {
 public:
  // Tries up to 100 random names. The "x" mode makes fopen fail when the name already exists, so a
  // file already there is never opened and the loop tries another name.
  TXTempFile() {
    std::random_device random;
    const fs::path dir = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::string name = (dir / ("xpack-" + std::to_string(random()) + ".tmp")).string();
      if (std::FILE* f = std::fopen(name.c_str(), "wbx")) {
        std::fclose(f);
        path_ = name;
      }
    }
    if (path_.empty())
      throw std::runtime_error("cannot create a temporary file in " + dir.string());
    // The stream is opened only after the exclusive create has succeeded, so it always opens the
    // empty file this object made.
    stream_ = std::make_unique<TFileStream>(path_, TFileMode::fmOpenReadWrite);
  }
  ~TXTempFile() {
    // The stream is closed before the file is removed, so the file is no longer open at removal; a
    // failed removal is ignored.
    stream_.reset();
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  TXTempFile(const TXTempFile&) = delete;
  TXTempFile& operator=(const TXTempFile&) = delete;
  TFileStream& Stream() { return *stream_; }

 private:
  std::string path_;
  std::unique_ptr<TFileStream> stream_;
};

// One file's bytes in their stored form.
struct TXCompressed {
  // A worker sets this under the compressor's mutex, and WriteTo waits on it before it touches the
  // other fields.
  bool Ready = false;
  std::string Error;
  // Running CRC of the uncompressed source bytes, which is handed to the container with the stored
  // bytes.
  uint32_t Crc = 0;
  std::vector<uint8_t> Stored;        // in memory
  std::unique_ptr<TXTempFile> Spill;  // or in a temporary file
};

// Keeps the path from appearing twice: for path "a.dll" and message "read error" this gives
// "a.dll: read error", while a message that already contains "a.dll" is returned unchanged.
std::string Named(const std::string& path, const std::exception& e) {
  const std::string what = e.what();
  return what.find(path) != std::string::npos ? what : path + ": " + what;
}

// Compresses the sources on worker threads, in script order and a bounded
// amount ahead of the writer, which takes them in the same order.
class TXCompressor {
 public:
  TXCompressor(const std::vector<TXPackageSource>& sources, const TXBuildOptions& options)
      : sources_(sources),
        results_(sources.size()),
        inMemoryLimit_(options.InMemoryLimit),
        budget_(options.AheadBudget) {
    // hardware_concurrency may report 0, hence the max with 1 when Threads is left at 0.
    const unsigned threads =
        options.Threads ? options.Threads : std::max(1u, std::thread::hardware_concurrency());
    // sizes_ is filled before the first worker starts and is not changed afterwards, so workers
    // can read it without the lock.
    for (const TXPackageSource& s : sources)
      sizes_.push_back(s.Item->Data().Size);
    for (unsigned t = 0; t < threads; ++t)
      workers_.emplace_back([this] { Work(); });
  }
  // stop_ makes idle workers return. A worker in the middle of Compress finishes that file first,
  // then sees stop_ on its next wait, so join waits for at most one file per thread.
  ~TXCompressor() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
      t.join();
  }
  TXCompressor(const TXCompressor&) = delete;
  TXCompressor& operator=(const TXCompressor&) = delete;

  // Writes source `j`'s bytes as the next record; sources are taken in order.
  void WriteTo(TXRStream& container, size_t j) {
    TXCompressed done;
    {
      std::unique_lock lock(mu_);
      // Blocks until the worker that took source j has marked it Ready. This relies on j arriving
      // in script order, which the next_ == taken_ rule in Work also assumes.
      wake_.wait(lock, [&] { return results_[j].Ready; });
      done = std::move(results_[j]);
      // The budget is released and taken_ advanced before notify_all, so workers blocked on the
      // budget or waiting for the writer to reach them can go on.
      held_ -= Held(j);
      taken_ = j + 1;
    }
    wake_.notify_all();
    // A worker's failure surfaces here, on the writer's thread, after all earlier sources have
    // been written. It aborts the save with the message that Named built.
    if (!done.Error.empty()) throw std::runtime_error(done.Error);
    if (done.Spill) {
      TFileStream& spill = done.Spill->Stream();
      const int64_t size = spill.Size();
      // The spill stream is left at its end after compression, so it must be rewound before its
      // size bytes are copied out.
      spill.SetPosition(0);
      container.WriteStoredRecord(kFileDataRecordKind, spill, size, done.Crc, true);
    } else {
      container.WriteStoredRecord(kFileDataRecordKind, done.Stored, done.Crc, true);
    }
  }

 private:
  // A spilled file counts only the in-memory limit against the budget. With a 16 MiB limit, a 1
  // GiB file holds 16 MiB, so four such files fill a 64 MiB budget.
  int64_t Held(size_t j) const { return std::min(sizes_[j], inMemoryLimit_); }

  void Work() {
    std::unique_lock lock(mu_);
    for (;;) {
      // next_ == taken_ means every earlier source has already been written and held_ is 0. A file
      // whose Held alone exceeds the budget may then start, so the writer never waits forever for
      // it.
      wake_.wait(lock, [&] {
        return stop_ || next_ >= sources_.size() || next_ == taken_ ||
               held_ + Held(next_) <= budget_;
      });
      if (stop_ || next_ >= sources_.size()) return;
      const size_t j = next_++;
      held_ += Held(j);
      // Compression runs unlocked so that workers proceed in parallel. results_[j] is written back
      // only after the lock is taken again.
      lock.unlock();
      TXCompressed result;
      Compress(j, result);
      lock.lock();
      result.Ready = true;
      results_[j] = std::move(result);
      wake_.notify_all();
    }
  }

  void Compress(size_t j, TXCompressed& out) const {
    const std::string& path = sources_[j].Path;
    const int64_t expected = sizes_[j];
    try {
      TFileStream in(path, TFileMode::fmOpenRead);
      int64_t total = 0;
      // Small files are read whole and compressed in one piece. Larger ones are streamed through
      // zlib into a temporary file, piece by piece.
      if (expected <= inMemoryLimit_) {
        std::vector<uint8_t> bytes(static_cast<size_t>(expected));
        total = in.Read(bytes.data(), expected);
        if (total == expected) {
          out.Crc = Crc32(bytes);
          // An empty file leaves Stored empty and keeps only its CRC.
          if (!bytes.empty()) out.Stored = ZCompress(bytes);
        }
      } else {
        out.Spill = std::make_unique<TXTempFile>();
        TXZCompressionStream z(out.Spill->Stream());
        std::vector<uint8_t> piece(static_cast<size_t>(kCopyPieceSize));
        // Stops at end of file, or one piece after total passes expected when the file grew while
        // it was being read.
        for (int64_t n; (n = in.Read(piece.data(), kCopyPieceSize)) > 0 && total <= expected;) {
          out.Crc = Crc32(piece.data(), n, out.Crc);
          z.WriteBuffer(piece.data(), n);
          total += n;
        }
        z.Finish();
        out.Spill->Stream().Flush();
      }
      uint8_t more = 0;
      // A short read, or one more byte after the expected size, means the file's size differs from
      // the one Stamp recorded.
      if (total != expected || in.Read(&more, 1) > 0)
        throw std::runtime_error(path + ": the file changed while the package was built");
    } catch (const std::exception& e) {
      // The error is kept in the result rather than thrown, because this runs on a worker thread;
      // WriteTo rethrows it on the writer's thread.
      out.Error = Named(path, e);
    }
  }

  const std::vector<TXPackageSource>& sources_;
  std::vector<int64_t> sizes_;
  std::vector<TXCompressed> results_;
  const int64_t inMemoryLimit_;
  const int64_t budget_;
  std::vector<std::thread> workers_;
  std::mutex mu_;
  std::condition_variable wake_;
  size_t next_ = 0;   // the next source a worker takes
  size_t taken_ = 0;  // the next source the writer takes
  int64_t held_ = 0;  // source bytes taken by workers and not yet by the writer
  bool stop_ = false;
};

// The install filer group whose file items take their bytes from the
// compressor.
class TXBuildFilerGroup : public TXInstallFilerGroup {
  VELMORA_CLASS(TXBuildFilerGroup)
 public:
  TXCompressor* Compressor = nullptr;
  // Maps each sourced file item to its index in the manifest's Sources, which is also its slot in
  // the compressor.
  std::map<const TXUIFileItem*, size_t> Index;
  std::function<void(size_t)> Written;

 protected:
  // Items that are not in Index fall back to the base class, which writes their Data stream. Items
  // that are in Index wait for their compressed bytes and then report progress.
  bool SaveFileData(TXRStream& container, TXUIFileItem& item) override {
    const auto it = Index.find(&item);
    if (it == Index.end()) return TXInstallFilerGroup::SaveFileData(container, item);
    Compressor->WriteTo(container, it->second);
    if (Written) Written(it->second);
    return true;
  }
};

const ClassInfo& TXBuildFilerGroup::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXBuildFilerGroup, TXInstallFilerGroup>("TXBuildFilerGroup").Build();
  return info;
}

class TXBuildFiler : public TXInstallFiler {
  VELMORA_CLASS(TXBuildFiler)
 public:
  TXBuildFilerGroup* Group = nullptr;
  void Prepare(TObject* root, int32_t mode, const TXFilerOptions& options) override {
    // Calls TXRStreamFiler::Prepare directly, skipping TXInstallFiler::Prepare, so the root gets
    // only this build group and not a plain install group as well.
    TXRStreamFiler::Prepare(root, mode, options);
    auto* script = dynamic_cast<TXCustomUI*>(root);
    Group = AddFilerGroup<TXBuildFilerGroup>(&script->Items(), script);
  }
};

const ClassInfo& TXBuildFiler::StaticClass() {
  static const ClassInfo info = DeclareClass<TXBuildFiler, TXInstallFiler>("TXBuildFiler").Build();
  return info;
}

// Size, data class, name, time stamp and version of each file item, from
// its source.
void Stamp(TXPackageSource& source) {
  TXStreamObject& data = source.Item->Data();
  std::error_code ec;
  const auto size = fs::file_size(source.Path, ec);
  if (ec) throw std::runtime_error(source.Path + ": " + ec.message());
  const fs::path path(source.Path);
  // The in-memory bytes are cleared because this item's bytes reach the package through the
  // compressor.
  data.DataStream().Clear();
  data.Size = static_cast<int64_t>(size);
  // path::extension keeps the dot, so "Setup.EXE" gives ".exe".
  data.DataClass = LowerCase(path.extension().string());
  data.FileName = path.filename().string();
  if (!source.TimeStampGiven) data.TimeStamp = GetFileLastWriteTime(source.Path);
  if (!source.VersionGiven) {
    const TFileVersion version = TFileVersion::FromFile(source.Path);
    // A file without version information gets an empty Version.
    data.Version = version.IsEmpty() ? std::string() : version.ToText();
  }
}

}  // namespace

void BuildPackage(TXPackageManifest& manifest, const std::string& out,
                  const TXBuildOptions& options) {
  // Every source is stamped before the compressor is built, because the compressor's constructor
  // reads each item's Size. total is the denominator that Progress reports against.
  int64_t total = 0;
  for (TXPackageSource& source : manifest.Sources) {
    Stamp(source);
    total += source.Item->Data().Size;
  }
  if (!manifest.TopImagePath.empty()) {
    TXImageObject& image = manifest.Script->Design().TopImage();
    if (!image.LoadFromFile(manifest.TopImagePath))
      throw std::runtime_error(manifest.TopImagePath + ": " + LastErrorText());
    // The package names the file, not where it was on the build machine.
    image.FileName = fs::path(manifest.TopImagePath).filename().string();
  }
  // Workers start compressing here, before the filer writes anything.
  TXCompressor compressor(manifest.Sources, options);
  // Declared after the compressor, so it is destroyed first, while its group's Compressor pointer
  // is still valid.
  auto filer = New<TXBuildFiler>();
  filer->Prepare(manifest.Script.get(), 0, {});
  filer->Group->Compressor = &compressor;
  for (size_t j = 0; j < manifest.Sources.size(); ++j)
    filer->Group->Index[manifest.Sources[j].Item] = j;
  int64_t done = 0;
  // done grows in write order. For files of 10 and 30 bytes, Progress sees (10, 40) and then (40,
  // 40).
  filer->Group->Written = [&](size_t j) {
    done += manifest.Sources[j].Item->Data().Size;
    if (options.Progress) options.Progress(done, total);
  };
  if (!filer->SaveToFile(out)) {
    const std::string why = LastErrorText();
    // Adds the output path to the message unless the message already names it.
    throw std::runtime_error(why.find(out) != std::string::npos ? why : out + ": " + why);
  }
}

}  // namespace velmora
