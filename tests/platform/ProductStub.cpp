// Plays a running copy of the product for the window and mutex tests: holds
// a named mutex, registers a "TPUtilWindow" window with the given title,
// appends every message it receives to a log file, and ends when the
// activation message arrives with word parameter 2.
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "platform/Windows.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: product_stub MUTEX TITLE LOGFILE\n";
    return 2;
  }
  const std::string logFile = argv[3];
  std::mutex lock;
  std::condition_variable done;
  bool quit = false;
  const uint32_t activate = velmora::RegisterWindowMessage(velmora::kActivationMessageName);
  velmora::TNxNamedMutex mutex(argv[1]);
  velmora::TNxMessageWindow window(velmora::kProductWindowClass, argv[2],
                                   [&](uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
                                     std::lock_guard guard(lock);
                                     std::ofstream(logFile, std::ios::app)
                                         << msg << ' ' << w << ' ' << l << '\n';
                                     if (msg == activate && w == velmora::kActivateTerminate) {
                                       quit = true;
                                       done.notify_all();
                                     }
                                     return 1;
                                   });
  std::unique_lock guard(lock);
  done.wait(guard, [&] { return quit; });
  return 0;
}
