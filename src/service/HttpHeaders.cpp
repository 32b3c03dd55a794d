/*
 * Parses the HTTP response head that a download relies on: status lines, Content-Length,
 * Content-Range, and "Name: value" header lines, with TXResponseHead::Feed tying them together one
 * line at a time. Feed sorts each line by kind. A status line resets the whole head, a blank line
 * marks it complete, and any other line is split and its name compared with SameText. Every parser
 * returns nothing for input it does not fully accept. Feed turns an unreadable or conflicting
 * length or range into Malformed instead of guessing an extent.
 */
#include "service/HttpHeaders.h"

#include <charconv>

#include "core/Text.h"

namespace velmora {

namespace {

// The upper bound of ParseDecimal. Nineteen digits can exceed it, so the check after from_chars is
// what enforces it.
constexpr int64_t kMaxLength = int64_t{1} << 62;

// Trims spaces and tabs at the front, and also CR and LF at the back, so a raw line still ending
// in "\r\n" trims to its content.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A non-empty run of decimal digits, at most kMaxLength.
std::optional<int64_t> ParseDecimal(std::string_view digits) {
  // The digit loop also refuses a leading '-', which from_chars would accept for a signed type.
  // Refusing more than 19 digits early keeps every accepted run near the int64_t range.
  if (digits.empty() || digits.size() > 19) return std::nullopt;
  for (char c : digits)
    if (!IsDigit(c)) return std::nullopt;
  int64_t value = 0;
  // A value out of the int64_t range comes back as an error code; a value above 2^62 is refused
  // just after.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value > kMaxLength)
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<int> ParseStatusLine(std::string_view line) {
  line = TrimBlanks(line);
  // The prefix is compared exactly. For example, "HTTP/1.1 206 Partial Content" gives version
  // "1.1" and rest "206 Partial Content".
  if (line.substr(0, 5) != "HTTP/") return std::nullopt;
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view version = line.substr(5, space - 5);
  if (version.empty() || !IsDigit(version.front())) return std::nullopt;
  std::string_view rest = line.substr(space + 1);
  if (rest.size() < 3 || !IsDigit(rest[0]) || !IsDigit(rest[1]) || !IsDigit(rest[2]))
    return std::nullopt;
  // Anything after the three digits must start with the space before the reason, so "2060" and
  // "206x" fail while a bare "HTTP/1.1 206" passes.
  if (rest.size() > 3 && rest[3] != ' ') return std::nullopt;
  const int code = (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
  // Codes such as "099" are refused; any value from 100 to 999 is returned.
  if (code < 100) return std::nullopt;
  return code;
}

std::optional<int64_t> ParseContentLength(std::string_view value) {
  return ParseDecimal(TrimBlanks(value));
}

std::optional<TXContentRange> ParseContentRange(std::string_view value) {
  value = TrimBlanks(value);
  constexpr std::string_view kUnit = "bytes ";
  // The text must go on past "bytes ", so "bytes " alone fails.
  if (value.size() <= kUnit.size() || !SameText(value.substr(0, kUnit.size()), kUnit))
    return std::nullopt;
  value.remove_prefix(kUnit.size());
  const size_t dash = value.find('-');
  const size_t slash = value.find('/');
  // The dash must come before the slash; "bytes 0-99/1000" gives dash 1 and slash 4 after the unit
  // is removed.
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash)
    return std::nullopt;
  const auto first = ParseDecimal(value.substr(0, dash));
  const auto last = ParseDecimal(value.substr(dash + 1, slash - dash - 1));
  // For "0-99/1000", first is 0 and last is 99. A last below first, or either side not plain
  // digits, fails.
  if (!first || !last || *last < *first) return std::nullopt;
  TXContentRange range{*first, *last, -1};
  const std::string_view total = value.substr(slash + 1);
  // "*" leaves Total at -1. Any other total must exceed the last byte, so "0-99/100" passes and
  // "0-99/99" fails.
  if (total != "*") {
    const auto t = ParseDecimal(total);
    if (!t || *last >= *t) return std::nullopt;
    range.Total = *t;
  }
  return range;
}

bool SplitHeaderLine(std::string_view line, std::string_view& name, std::string_view& value) {
  const size_t colon = line.find(':');
  // Only the first colon splits, so a value keeps any colons of its own; a leading colon would
  // give an empty name.
  if (colon == std::string_view::npos || colon == 0) return false;
  name = line.substr(0, colon);
  // A blank inside the name or before the colon is refused, so "Content-Length : 5" gives false.
  if (name.find_first_of(" \t") != std::string_view::npos) return false;
  value = TrimBlanks(line.substr(colon + 1));
  return true;
}

void TXResponseHead::Feed(std::string_view line) {
  if (const auto status = ParseStatusLine(line)) {
    *this = TXResponseHead();
    Status = *status;
    return;
  }
  if (TrimBlanks(line).empty()) {
    Complete = true;
    // A Transfer-Encoding seen anywhere in the head removes the length at the end, whatever order
    // the headers came in.
    if (chunked_) ContentLength.reset();
    return;
  }
  std::string_view name, value;
  if (!SplitHeaderLine(line, name, value)) return;
  if (SameText(name, "Content-Length")) {
    const auto length = ParseContentLength(value);
    // An unreadable length, or one that differs from an earlier one, clears the length. After
    // that, later readable lengths are ignored, so a conflict cannot be settled by a third header.
    if (!length || (ContentLength && *ContentLength != *length)) {
      Malformed = true;
      ContentLength.reset();
    } else if (!Malformed) {
      ContentLength = length;
    }
  } else if (SameText(name, "Content-Range")) {
    // "bytes */LENGTH" goes with a 416 and says only the length.
    if (value.size() > 8 && SameText(value.substr(0, 8), "bytes */")) return;
    // Each Content-Range replaces the previous one; an unreadable one leaves ContentRange empty as
    // well as marking the head.
    ContentRange = ParseContentRange(value);
    if (!ContentRange) Malformed = true;
  } else if (SameText(name, "Accept-Ranges")) {
    // The whole value is compared, so a list such as "bytes, none" gives false; a later header
    // overrides an earlier one.
    AcceptsRanges = SameText(value, "bytes");
  } else if (SameText(name, "Transfer-Encoding")) {
    // The value is not read: any Transfer-Encoding header counts as chunked.
    chunked_ = true;
  } else if (SameText(name, "ETag")) {
    // A weak tag may not be used with If-Range.
    ETag = value.substr(0, 2) == "W/" ? std::string() : std::string(value);
  } else if (SameText(name, "Last-Modified")) {
    // The last Last-Modified header wins.
    LastModified = value;
  }
}

}  // namespace velmora
