/*
 * Unpacks the service's answers. It offers tag lookups by plain text search, the base-25
 * digit-group code of format 1 with its inverse, a ";" list splitter, and TXServiceDataFiler.
 * Check is where these meet: it reads the cgi_status envelope's code and format, takes cgi_data
 * with LastTagValue, and decodes it when the format is 1. Decoding errors arrive as
 * std::invalid_argument from DigitValue. Check catches them and reports no valid envelope.
 */
#include "service/ServiceAnswer.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "install/InstallContext.h"

namespace velmora {

namespace {

// A digit's value is its index in this string; two digits reach 25 * 25 = 625 values, 0 to 624.
constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNO";
constexpr int kBase = 25;

std::string OpenTag(std::string_view name) {
  return "<" + std::string(name) + ">";
}
std::string CloseTag(std::string_view name) {
  return "</" + std::string(name) + ">";
}

// A decimal integer with optional surrounding blanks and sign; 0 otherwise.
int32_t ToIntDef0(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  // Strips one '+', which from_chars does not accept; a '-' is handled by from_chars itself. Empty
  // text, a lone sign or trailing text give 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

int DigitValue(char c) {
  const size_t at = kDigits.find(c);
  if (at == std::string_view::npos) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(c));
    throw std::invalid_argument(std::string("byte ") + hex + " is no digit of a digit group");
  }
  return static_cast<int>(at);
}

bool IsPlainByte(unsigned char c) {
  // These bytes are copied as they are by both directions of the digit-group code.
  return c == 8 || c == 10 || c == 13 || c == 32;
}

// Writes one to three bytes; decoded codes stay below 625, so at most two are used there.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The next code point of UTF-8 text at `at`, which moves past it; raises on
// bytes that are no UTF-8 sequence.
uint32_t NextCodePoint(std::string_view text, size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  int extra = 0;
  uint32_t code = lead;
  // Lead bytes C0, C1, F5 and above, and continuation bytes 80 to BF, fall through to the error
  // below.
  if (lead >= 0xF0 && lead < 0xF5) {
    extra = 3;
    code = lead & 0x07;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    extra = 2;
    code = lead & 0x0F;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    extra = 1;
    code = lead & 0x1F;
  } else if (lead >= 0x80) {
    throw std::invalid_argument("text is not UTF-8 at byte " + std::to_string(at));
  }
  // The last continuation byte lies at at + extra, which must still be inside the text.
  if (at + extra >= text.size())
    throw std::invalid_argument("text is not UTF-8 at byte " + std::to_string(at));
  for (int i = 1; i <= extra; ++i) {
    const auto c = static_cast<unsigned char>(text[at + i]);
    if ((c & 0xC0) != 0x80)
      throw std::invalid_argument("text is not UTF-8 at byte " + std::to_string(at));
    code = (code << 6) | (c & 0x3F);
  }
  // A longer form than the character needs, a surrogate or a code past
  // U+10FFFF is no UTF-8: accepted, it would decode as another text.
  static constexpr uint32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
  // For example, E0 80 80 decodes to 0, below the 0x800 that three bytes need, and is refused.
  if (code < kShortest[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
    throw std::invalid_argument("text is not UTF-8 at byte " + std::to_string(at));
  at += static_cast<size_t>(extra) + 1;
  return code;
}

}  // namespace

std::string TagValue(std::string_view text, std::string_view name) {
  const std::string open = OpenTag(name);
  const size_t start = text.find(open);
  if (start == std::string_view::npos) return {};
  const size_t from = start + open.size();
  const size_t end = text.find(CloseTag(name), from);
  if (end == std::string_view::npos) return {};
  // Nested tags stay in: "<a>x<a>y</a>" gives "x<a>y".
  return std::string(text.substr(from, end - from));
}

std::string LastTagValue(std::string_view text, std::string_view name) {
  const std::string open = OpenTag(name);
  const size_t start = text.find(open);
  if (start == std::string_view::npos) return {};
  const size_t from = start + open.size();
  const size_t end = text.rfind(CloseTag(name));
  // With two entries, "<d>1</d><d>2</d>" gives "1</d><d>2", spanning both.
  if (end == std::string_view::npos || end < from) return {};
  return std::string(text.substr(from, end - from));
}

std::string LocalizedTagValue(std::string_view text, std::string_view name, uint32_t lgid) {
  std::string value = TagValue(text, name);
  constexpr std::string_view kBreak = "#13#10";
  // The replacement is two bytes long, so the search resumes just past it; "#13#10#13#10" gives
  // two line breaks.
  for (size_t at = value.find(kBreak); at != std::string::npos; at = value.find(kBreak, at + 2))
    value.replace(at, kBreak.size(), "\r\n");
  std::string result;
  // The variants are looked up in the value after the breaks are replaced; an empty variant counts
  // as missing and falls through to the next.
  if (IsCroatianLgID(lgid)) result = TagValue(value, "hr");
  if (result.empty()) result = TagValue(value, "en");
  if (result.empty()) result = std::move(value);
  return result;
}

std::string LocalizedTagValue(std::string_view text, std::string_view name) {
  return LocalizedTagValue(text, name, InstallContext().InstallLgID);
}

std::string DecodeDigitGroups(std::string_view body) {
  std::string out;
  out.reserve(body.size() / 2);
  size_t at = 0;
  // Stops when fewer than two bytes remain, so a lone last byte is dropped even if it is a plain
  // byte.
  while (at + 1 < body.size()) {
    const auto c = static_cast<unsigned char>(body[at]);
    if (IsPlainByte(c)) {
      out += static_cast<char>(c);
      ++at;
      continue;
    }
    // For example, "2B" gives 2 * 25 + 11 = 61.
    const int code = DigitValue(body[at]) * kBase + DigitValue(body[at + 1]);
    AppendUtf8(out, static_cast<uint32_t>(code));
    at += 2;
  }
  return out;
}

std::string EncodeDigitGroups(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = at;
    const uint32_t code = NextCodePoint(text, at);
    // A plain byte at the very end of the text is encoded instead of copied, since the decoder
    // would drop it.
    if (code < 0x80 && IsPlainByte(static_cast<unsigned char>(code)) && at < text.size()) {
      out += static_cast<char>(code);
      continue;
    }
    // Codes from 625 up need a third digit, which the format does not have.
    if (code >= kBase * kBase) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", code);
      throw std::invalid_argument(std::string("character ") + hex + " at byte " +
                                  std::to_string(start) + " has no digit group (above U+0270)");
    }
    // For 61: 61 / 25 = 2 and 61 % 25 = 11 give "2B".
    out += kDigits[code / kBase];
    out += kDigits[code % kBase];
  }
  return out;
}

std::vector<std::string> SplitFileList(std::string_view list) {
  std::vector<std::string> urls;
  size_t from = 0;
  for (size_t at = list.find(';'); at != std::string_view::npos; at = list.find(';', from)) {
    urls.emplace_back(list.substr(from, at - from));
    from = at + 1;
  }
  // The part after the last ";" is always added, so "a;" gives "a" and an empty entry.
  urls.emplace_back(list.substr(from));
  return urls;
}

bool TXServiceDataFiler::Check() {
  // Resets the results first, so a failing Check leaves nothing from an earlier answer.
  Status = svcNone;
  Format = 0;
  Payload.clear();
  const std::string answer = response_.ToString();
  try {
    const std::string envelope = TagValue(answer, "cgi_status");
    const int32_t code = ToIntDef0(TagValue(envelope, "code"));
    // Codes outside 0 to 3 become svcNone, and so does an unreadable code, which reads as 0.
    Status = code >= 0 && code <= 3 ? static_cast<uint8_t>(code) : uint8_t{svcNone};
    if (Status == svcOk) {
      const int32_t format = ToIntDef0(TagValue(envelope, "format"));
      // An unknown format is treated as 2, so its payload is kept raw.
      Format = format >= 0 && format <= 3 ? static_cast<uint8_t>(format) : 2;
      std::string body = LastTagValue(answer, "cgi_data");
      // Only format 1 is decoded; any other format keeps the text as found.
      Payload = Format == 1 ? DecodeDigitGroups(body) : std::move(body);
    }
  } catch (const std::exception&) {
    Status = svcNone;
    Payload.clear();
  }
  // Response is emptied whether parsing succeeded or not, so the next answer starts from an empty
  // stream.
  response_.Clear();
  if (Status != svcOk) Payload.clear();
  return Status == svcOk || Status == svcAccepted;
}

}  // namespace velmora
