#pragma once

// Package manifests: the description from which a package is built (format
// in docs/package-manifest.md). A manifest reads like a dumped package: the
// script root's published properties and its items in the object text
// vocabulary, each file item naming the file its bytes come from.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "install/Scripts.h"

namespace velmora {

// A manifest that cannot be read; the message names the manifest, the line
// and what is wrong there.
class EManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file item and the file its bytes come from.
struct TXPackageSource {
  TXUIFileItem* Item = nullptr;
  std::string Path;
  bool VersionGiven = false;    // the manifest sets Data.Version
  bool TimeStampGiven = false;  // the manifest sets Data.TimeStamp
};

struct TXPackageManifest {
  std::unique_ptr<TXInstall> Script;
  std::vector<TXPackageSource> Sources;  // in script order
  std::string TopImagePath;              // empty: no top image file
};

// Reads `fileName`. Relative source names are looked up in `sourceDirs` in
// order, then in the manifest's own folder. Every published name, class,
// enumeration and number is checked, so that a mistyped manifest fails
// instead of building a package that silently lacks a setting.
TXPackageManifest ReadPackageManifest(const std::string& fileName,
                                      const std::vector<std::string>& sourceDirs = {});

}  // namespace velmora
