#pragma once

// Packages opened for installing. The script and its items are read as the
// install filer reads them, but the bytes of the file items stay in the
// package: each file item gets a data source that streams its record from the
// package file to the item's target when the item runs, through the fast
// inflater, with bounded memory whatever the package's size. The package file
// stays open while any item of the script refers to it.

#include <cstdint>
#include <string>

#include "install/Scripts.h"

namespace velmora {

// Reads the package in `fileName` into `script` (its items replaced), then
// SplitItems. False with the reason, naming the file, in the error record: 31
// missing, 4 not readable, 47 cut short (no end chunk), 44 damaged.
bool OpenInstallPackage(const std::string& fileName, TXInstall& script, bool raise = false);
// Appends the items of a further package file to `script` the same way. A
// package that does not load adds nothing.
bool AppendInstallPackageFile(const std::string& fileName, TXInstall& script, bool raise = false);

// How file bytes travel from the package to their targets: `ReadAhead` (the
// default on more than one core) inflates on a thread of the package, a
// bounded distance ahead of the item being written, so inflating and writing
// overlap; `Direct` inflates on the thread that writes. Set before opening.
enum class TXPackageStreaming : uint8_t { ReadAhead, Direct };
void SetPackageStreaming(TXPackageStreaming mode);
TXPackageStreaming PackageStreaming();

// Bytes that the read-ahead may hold for items not yet written.
inline constexpr int64_t kReadAheadBudget = 8 * 1024 * 1024;

}  // namespace velmora
