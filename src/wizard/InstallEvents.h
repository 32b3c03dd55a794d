#pragma once

#include "engine/Events.h"

namespace velmora {

// The installer's own aspects. None carries fields.

// Base of the installer's actions and of their completion.
class TXCustomInstallAspect : public TXCustomAspect {
  VELMORA_CLASS(TXCustomInstallAspect)
};

// Sent by ResetInstall to the engine's observers: every install page frame
// forgets that it has filled its controls.
class TXInstallInitAspect : public TXCustomAspect {
  VELMORA_CLASS(TXInstallInitAspect)
};

// The download page is shown: its frame starts fetching.
class TXInstallActionDownload : public TXCustomInstallAspect {
  VELMORA_CLASS(TXInstallActionDownload)
};

// The installing page is shown: its frame starts installing.
class TXInstallAction : public TXCustomInstallAspect {
  VELMORA_CLASS(TXInstallAction)
};

// Posted to the view gear: fetching succeeded in Advanced mode.
class TXDownloadCompletedAspect : public TXCustomInstallAspect {
  VELMORA_CLASS(TXDownloadCompletedAspect)
};

// Posted to the view gear: the install succeeded (after fetching, in Typical
// mode, or on the installing page).
class TXInstallCompletedAspect : public TXCustomInstallAspect {
  VELMORA_CLASS(TXInstallCompletedAspect)
};

// Posted to the view gear after a failure that is to be retried: back to the
// welcome page.
class TXInstallRetryAspect : public TXCustomInstallAspect {
  VELMORA_CLASS(TXInstallRetryAspect)
};

}  // namespace velmora
