#include "store/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace velmora {
namespace fs = std::filesystem;

TXReplacingFile::TXReplacingFile(std::string target) : target_(std::move(target)) {
  std::random_device random;
  for (int attempt = 0; attempt < 100 && temp_.empty(); ++attempt) {
    std::string name = target_ + ".tmp" + std::to_string(random() % 1000000);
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
  const fs::file_status old = fs::status(target_, ec);
  if (!ec && fs::exists(old)) fs::permissions(temp_, old.permissions(), ec);
  ec.clear();
  fs::rename(temp_, target_, ec);
  if (ec) {
    throw EFileStreamError("cannot replace " + target_ + ": " + ec.message(), target_, ec.value());
  }
  committed_ = true;
}

}  // namespace velmora
