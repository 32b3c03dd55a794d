#pragma once

#include <filesystem>
#include <string>

namespace velmora::testing {

// A service root for xserve beside the test's HOME: the answer to "vm" 5.3
// (left out when empty) and the package as "velmora-5.3.xpk" (left out when
// empty).
std::filesystem::path ServeRoot(const std::string& answer,
                                const std::filesystem::path& package = DEMO_PACKAGE);

// The demo package built with xpack from its manifest in which `from` is
// replaced by `to`, as a release team builds a variant. Empty when `from`
// is not in the manifest or the build fails; `error` then says why.
std::filesystem::path BuildDemoVariant(const std::string& from, const std::string& to,
                                       std::string& error);

}  // namespace velmora::testing
