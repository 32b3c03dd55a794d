#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velmora::testing {

// xserve running in the background for one test: started with the given
// arguments, its URL read from the first line it prints, stopped with
// SIGTERM when the object goes.
class XserveProcess {
 public:
  explicit XserveProcess(const std::vector<std::string>& args);
  ~XserveProcess();
  XserveProcess(const XserveProcess&) = delete;
  XserveProcess& operator=(const XserveProcess&) = delete;

  const std::string& Url() const { return url_; }
  // Stops the server and answers its exit code.
  int Stop();

 private:
  pid_t pid_ = -1;
  std::string url_;
};

}  // namespace velmora::testing
