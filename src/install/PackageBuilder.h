#pragma once

// Building install packages from a manifest, compressing the files' bytes on
// several threads.

#include <cstdint>
#include <functional>
#include <string>

#include "install/PackageManifest.h"

namespace velmora {

// Files up to this size are compressed in memory; larger ones into a
// temporary file, so that memory stays bounded whatever a file's size.
inline constexpr int64_t kInMemoryCompressLimit = 16 * 1024 * 1024;
// Source bytes that the compressing threads may hold ahead of the writer.
inline constexpr int64_t kCompressAheadBudget = 64 * 1024 * 1024;

struct TXBuildOptions {
  unsigned Threads = 0;  // compressing threads; 0: one per core
  // After each file's bytes are in the package: bytes done, bytes in all.
  std::function<void(int64_t done, int64_t total)> Progress;
  int64_t InMemoryLimit = kInMemoryCompressLimit;
  int64_t AheadBudget = kCompressAheadBudget;
};

// Writes the package of `manifest` to `out`. Each file item first takes its
// source's size, data class, time stamp and version (time stamp and version
// only where the manifest gives none; the version is the file's own, when it
// has one). Every file is compressed as its own zlib stream on the
// compressing threads, a bounded amount ahead of the writer, and written in
// script order: the package's bytes do not depend on the number of threads.
// The package is written through a fresh sibling renamed over `out`. Throws
// std::runtime_error naming the file that failed.
void BuildPackage(TXPackageManifest& manifest, const std::string& out,
                  const TXBuildOptions& options = {});

}  // namespace velmora
