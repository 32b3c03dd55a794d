#include "core/MainLoop.h"

#include <mutex>
#include <shared_mutex>

namespace velmora {
namespace {
// Never destroyed: a task thread still running while the process exits may
// ask for the loop after static destructors ran.
std::shared_mutex& gMutex = *new std::shared_mutex;
MainLoop* gCurrent = nullptr;
}  // namespace

void MainLoop::SetCurrent(MainLoop* loop) {
  std::unique_lock lock(gMutex);
  gCurrent = loop;
}

void MainLoop::RemoveCurrent(MainLoop* loop) {
  std::unique_lock lock(gMutex);
  if (gCurrent == loop) gCurrent = nullptr;
}

bool MainLoop::PostToMain(std::function<void()> fn) {
  std::shared_lock lock(gMutex);
  if (!gCurrent) return false;
  gCurrent->Post(std::move(fn));
  return true;
}

bool MainLoop::InvokeOnMain(std::function<void()> fn) {
  std::shared_lock lock(gMutex);
  return gCurrent && gCurrent->InvokeAndWait(std::move(fn));
}

bool MainLoop::OnMainThread() {
  std::shared_lock lock(gMutex);
  return gCurrent && gCurrent->IsMainThread();
}

}  // namespace velmora
