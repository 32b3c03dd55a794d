#pragma once

namespace velmora {

// The wizard's two questions, asked through the dialog service (and logged
// with their answers). Nobody to ask means the answer that keeps the setup
// going.

// "Stop the download?" with Stop and Continue: true for Stop.
bool AskDownloadCancel();
// "Leave the setup?" with Resume and Exit Setup: true for Exit Setup.
bool AskLeaveSetup();

}  // namespace velmora
