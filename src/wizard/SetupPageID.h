#pragma once

#include <cstdint>

namespace velmora {

// The installer's pages. The first value is the default page: new page states
// start with it as their own, previous and next page.
enum TSetupPageID : uint8_t {
  spWelcome = 0,
  spDownload = 1,
  spComponents = 2,
  spFolder = 3,
  spIcons = 4,
  spStart = 5,
  spInstalling = 6,
  spUpgrade = 7,    // no page in this installer
  spUpgrading = 8,  // no page in this installer
  spFinish = 9,
};

}  // namespace velmora
