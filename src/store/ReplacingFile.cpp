#include "store/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

namespace velmora {
namespace fs = std::filesystem;

namespace {
constexpr int kMaxLinkDepth = 40;

// The file that `path` names once symbolic links are followed; a link to a
// missing file gives the file it would create.
std::string ResolveLinks(const std::string& path) {
  fs::path p = path;
  std::error_code ec;
  for (int depth = 0; fs::is_symlink(fs::symlink_status(p, ec)); ++depth) {
    if (depth == kMaxLinkDepth)
      throw EFileStreamError("cannot create " + path + ": " + std::strerror(ELOOP), path, ELOOP);
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) throw EFileStreamError("cannot create " + path + ": " + ec.message(), path, ec.value());
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  return p.string();
}

// A number for a sibling's name. One generator for the process, seeded once:
// a random device per file costs more than the rest of naming it when
// thousands of files are written. The names need not be secret, only
// unlikely to meet: the sibling is created exclusively and another number
// is tried when a name is taken (a forked child repeats its parent's numbers
// and simply moves on).
uint64_t SiblingNumber() {
  static std::mutex lock;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard guard(lock);
  return generator();
}

// A file that exists must be writable: one without any write permission is
// read-only even for the superuser (whom the system lets write anything), and
// one that cannot be opened for writing is not ours to replace.
void RequireWritable(const std::string& file, const std::string& named) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status)) return;
  constexpr fs::perms kWrite =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  if ((status.permissions() & kWrite) == fs::perms::none)
    throw EFileStreamError("cannot replace " + named + ": the file is read-only", named, EACCES);
  try {
    TFileStream probe(file, TFileMode::fmOpenReadWrite);
  } catch (const EFileStreamError& e) {
    throw EFileStreamError("cannot replace " + named + ": " + std::strerror(e.SysError()), named,
                           e.SysError());
  }
}
}  // namespace

TXReplacingFile::TXReplacingFile(std::string target)
    : target_(std::move(target)), file_(ResolveLinks(target_)) {
  RequireWritable(file_, target_);
  for (int attempt = 0; attempt < 100 && temp_.empty(); ++attempt) {
    std::string name = file_ + ".tmp" + std::to_string(SiblingNumber() % 1000000);
    // "x": created exclusively, so an existing file is never taken over.
    if (std::FILE* f = std::fopen(name.c_str(), "wbx")) {
      std::fclose(f);
      temp_ = std::move(name);
    } else if (errno != EEXIST) {
      throw EFileStreamError("cannot create " + target_ + ": " + std::strerror(errno), target_,
                             errno);
    }
  }
  if (temp_.empty()) throw EFileStreamError("cannot create " + target_, target_, EEXIST);
  try {
    stream_ = std::make_unique<TFileStream>(temp_, TFileMode::fmOpenReadWrite);
  } catch (...) {
    std::error_code ignored;
    fs::remove(temp_, ignored);
    throw;
  }
}

TXReplacingFile::~TXReplacingFile() {
  if (committed_) return;
  stream_.reset();
  std::error_code ignored;
  fs::remove(temp_, ignored);
}

void TXReplacingFile::Commit() {
  stream_->Flush();
  stream_.reset();
  std::error_code ec;
  const fs::file_status old = fs::status(file_, ec);
  if (!ec && fs::exists(old)) fs::permissions(temp_, old.permissions(), ec);
  ec.clear();
  fs::rename(temp_, file_, ec);
  if (ec) {
    throw EFileStreamError("cannot replace " + target_ + ": " + ec.message(), target_, ec.value());
  }
  committed_ = true;
}

}  // namespace velmora
