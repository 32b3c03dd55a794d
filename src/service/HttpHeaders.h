#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Parsing of the response header lines a download depends on. Every function
// takes outside bytes and answers nothing (or marks the head malformed) for
// anything it does not fully understand.

// The status code of "HTTP/x[.y] NNN [reason]"; nothing for other lines.
std::optional<int> ParseStatusLine(std::string_view line);
// A Content-Length value: decimal digits only, at most 2^62.
std::optional<int64_t> ParseContentLength(std::string_view value);

// "bytes FIRST-LAST/TOTAL" of a 206 answer; TOTAL "*" reads as -1.
struct TXContentRange {
  int64_t First = 0;
  int64_t Last = 0;
  int64_t Total = -1;
  bool operator==(const TXContentRange&) const = default;
};
std::optional<TXContentRange> ParseContentRange(std::string_view value);

// Splits "Name: value" into the name and the value without surrounding
// blanks and line end; false when the line has no colon or an empty name.
bool SplitHeaderLine(std::string_view line, std::string_view& name, std::string_view& value);

// The head of one response, fed line by line as the client receives it. A
// status line starts a new head (interim and redirect answers come first).
class TXResponseHead {
 public:
  void Feed(std::string_view line);

  int Status = 0;
  std::optional<int64_t> ContentLength;  // none when absent or chunked
  std::optional<TXContentRange> ContentRange;
  bool AcceptsRanges = false;  // "Accept-Ranges: bytes"
  std::string ETag;            // a strong entity tag, for If-Range
  std::string LastModified;
  // A Content-Length or Content-Range that cannot be read, or two lengths
  // that differ: the body's extent is unknown.
  bool Malformed = false;
  bool Complete = false;  // the blank line after the headers was seen

 private:
  bool chunked_ = false;
};

}  // namespace velmora
