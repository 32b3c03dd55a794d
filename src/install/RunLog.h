#pragma once

// The run log: a plain text file with one line per item (its text, result
// and error code) and one per question with its answer.

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "install/Dialogs.h"

namespace velmora {

class TXRunLog {
 public:
  // Opens `path` for appending (created when missing); raises
  // std::runtime_error naming the file when it cannot.
  explicit TXRunLog(std::string path);
  TXRunLog(const TXRunLog&) = delete;
  TXRunLog& operator=(const TXRunLog&) = delete;

  const std::string& Path() const { return path_; }

  // A line of its own, with the time in front; line breaks inside become
  // " | " so that every entry stays one line.
  void Line(std::string_view text);
  // "item 3/10 TXUIFileItem "/opt/V/a.bin": done" or "...: failed, error 30 (...)".
  void Item(int32_t position, int32_t count, std::string_view className, std::string_view text,
            std::string_view result, int32_t errorCode, std::string_view errorText);
  void Question(const TXMessageRequest& request, TXAnswer answer);
  void Input(const TXInputRequest& request, std::string_view value, bool confirmed);

 private:
  std::string path_;
  std::ofstream out_;
};

// Makes a log the calling thread's run log while the scope lives; AskUser
// and AskInput write there. Scopes nest; the inner one wins.
class TXRunLogScope {
 public:
  explicit TXRunLogScope(TXRunLog* log);
  ~TXRunLogScope();
  TXRunLogScope(const TXRunLogScope&) = delete;
  TXRunLogScope& operator=(const TXRunLogScope&) = delete;

 private:
  TXRunLog* previous_;
};

TXRunLog* CurrentRunLog();

}  // namespace velmora
