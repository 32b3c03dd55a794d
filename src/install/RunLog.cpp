/*
 * Appends timestamped one-line entries to a text file. Every entry goes through Line, which puts
 * the local time in front, turns line breaks into " | " and flushes. Item, Question and Input
 * build their entries as text and hand them to Line. A thread-local pointer, set by
 * TXRunLogScope's constructor and restored by its destructor, tells code on the same thread which
 * log is current.
 */
#include "install/RunLog.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace velmora {

namespace {
// Each thread has its own current log; CurrentRunLog answers nullptr on a thread where no scope
// has set one.
thread_local TXRunLog* current = nullptr;

std::string OneLine(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // A CR LF pair counts as one break, so "a\r\nb" becomes "a | b" and not "a |  | b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " | ";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Quoted(std::string_view text) {
  return "\"" + OneLine(text) + "\"";
}

std::string_view IconName(TXDialogIcon icon) {
  switch (icon) {
    case TXDialogIcon::Information:
      return "information";
    case TXDialogIcon::Warning:
      return "warning";
    case TXDialogIcon::Error:
      return "error";
    case TXDialogIcon::Question:
      return "question";
    case TXDialogIcon::None:
      break;
  }
  // None and any value outside the named cases are logged as "message".
  return "message";
}
}  // namespace

TXRunLog::TXRunLog(std::string path) : path_(std::move(path)) {
  // Binary mode writes each '\n' as it is, with no newline translation by the platform.
  out_.open(path_, std::ios::out | std::ios::app | std::ios::binary);
  if (!out_) {
    throw std::runtime_error("cannot open the run log " + path_ + ": " + std::strerror(errno));
  }
}

void TXRunLog::Line(std::string_view text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills a local std::tm, so threads that log at the same moment do not share the
  // static result of localtime.
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  out_ << stamp << OneLine(text) << '\n';
  // Flushing after every line keeps the file complete up to the last entry, even if the process
  // ends abruptly.
  out_.flush();
}

void TXRunLog::Item(int32_t position, int32_t count, std::string_view className,
                    std::string_view text, std::string_view result, int32_t errorCode,
                    std::string_view errorText) {
  std::string line = "item " + std::to_string(position) + "/" + std::to_string(count) + " " +
                     std::string(className) + " " + Quoted(text) + ": " + std::string(result);
  // The error part appears when either the code or the text is set; code 30 with empty text gives
  // ", error 30" and no parentheses.
  if (errorCode != 0 || !errorText.empty()) {
    line += ", error " + std::to_string(errorCode);
    if (!errorText.empty()) line += " (" + std::string(errorText) + ")";
  }
  Line(line);
}

void TXRunLog::Question(const TXMessageRequest& request, TXAnswer answer) {
  Line(std::string(IconName(request.Icon)) + " [" + std::string(ButtonsName(request.Buttons)) +
       "] " + Quoted(request.Text) + " -> " + std::string(AnswerName(answer)));
}

void TXRunLog::Input(const TXInputRequest& request, std::string_view value, bool confirmed) {
  Line("input " + Quoted(request.Prompt) + " -> " +
       (confirmed ? Quoted(value) : std::string("cancelled")));
}

// The previous pointer is kept so that the destructor can put it back, which means nested scopes
// must end in the reverse order of their creation.
TXRunLogScope::TXRunLogScope(TXRunLog* log) : previous_(current) {
  current = log;
}

TXRunLogScope::~TXRunLogScope() {
  current = previous_;
}

TXRunLog* CurrentRunLog() {
  return current;
}

}  // namespace velmora
