/*
 * Implements TXSpillStream, which passes every read, write, seek and size call to whichever store
 * is current. That store is the in-memory stream until a write, SetSize or Expect would pass the
 * threshold; after that it is a temporary file that receives the memory's bytes and position. The
 * file gets a random name and is created exclusively, and the destructor closes and deletes it.
 */
#include "service/SpillStream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace velmora {

namespace {

namespace fs = std::filesystem;

// A new, empty file that no one else has opened: "x" makes the open fail when
// the name exists, so two processes never share one file.
std::string CreateExclusiveTempFile() {
  std::error_code ec;
  const fs::path folder = fs::temp_directory_path(ec);
  if (ec) {
    const char* variable = std::getenv("TMPDIR");
    const std::string name = variable ? variable : "";
    throw EFileStreamError("the temporary folder " + name + " cannot be used: " + ec.message(),
                           name, ec.value());
  }
  std::random_device seed;
  std::mt19937_64 random((static_cast<uint64_t>(seed()) << 32) ^ seed());
  int lastError = 0;
  // Up to 100 random names are tried; only a name collision (EEXIST) leads to another try, and any
  // other open error stops at once and is raised with the folder's name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, "velmora-%016llx.download",
                  static_cast<unsigned long long>(random()));
    const std::string path = (folder / name).string();
    errno = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "wbx")) {
      std::fclose(f);
      return path;
    }
    lastError = errno;
    if (lastError != EEXIST) break;
  }
  throw EFileStreamError(
      "cannot create a temporary file in " + folder.string() + ": " + std::strerror(lastError),
      folder.string(), lastError);
}

}  // namespace

TXSpillStream::TXSpillStream(int64_t threshold) : threshold_(threshold) {}

TXSpillStream::~TXSpillStream() {
  // A stream that never spilled has no file to remove.
  if (!file_) return;
  const std::string name = file_->FileName();
  // The file stream is released before the remove, so its handle is closed first; an error from
  // the remove is only collected in ec and ignored.
  file_.reset();
  std::error_code ec;
  fs::remove(name, ec);
}

std::string TXSpillStream::FileName() const {
  return file_ ? file_->FileName() : std::string();
}

void TXSpillStream::Spill() {
  const std::string name = CreateExclusiveTempFile();
  try {
    auto file = std::make_unique<TFileStream>(name, TFileMode::fmOpenReadWrite);
    const auto bytes = memory_.Bytes();
    file->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // The memory stream's position carries over, so the caller keeps its place: a stream at byte
    // 10 of 20 is still at byte 10 in the file.
    file->SetPosition(memory_.Position());
    file_ = std::move(file);
  } catch (...) {
    std::error_code ec;
    fs::remove(name, ec);
    throw;
  }
  memory_.Clear();
}

int64_t TXSpillStream::Read(void* buffer, int64_t count) {
  return Current().Read(buffer, count);
}

int64_t TXSpillStream::Write(const void* buffer, int64_t count) {
  // The spill happens before the write that would cross the threshold. With threshold 100,
  // position 90 and 20 bytes, 110 > 100, so the file takes the first 90 bytes and then the 20 new
  // ones.
  if (!file_ && count > 0 && memory_.Position() + count > threshold_) Spill();
  return Current().Write(buffer, count);
}

int64_t TXSpillStream::Seek(int64_t offset, TSeekOrigin origin) {
  return Current().Seek(offset, origin);
}

void TXSpillStream::SetSize(int64_t size) {
  // Growing past the threshold by SetSize spills as well, so memory never holds a body larger than
  // the threshold.
  if (!file_ && size > threshold_) Spill();
  Current().SetSize(size);
}

}  // namespace velmora
