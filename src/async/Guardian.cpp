#include "async/Guardian.h"

#include <utility>

#include "core/MainLoop.h"

namespace velmora {

void TNxGuardian::Queue(std::function<void()> proc) {
  // The entry holds the guardian until it has run, so the flag stays readable
  // after the page has dropped its own reference.
  auto entry = [guardian = shared_from_this(), proc = std::move(proc)] {
    if (!guardian->IsRevoked()) proc();
  };
  if (MainLoop::OnMainThread()) {
    entry();
  } else {
    MainLoop::PostToMain(std::move(entry));
  }
}

}  // namespace velmora
