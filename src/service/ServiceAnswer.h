#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/Stream.h"

namespace velmora {

// Lookups in the service's answers. The answer is a free byte stream in which
// values sit between `<name>` and `</name>`; every lookup is a plain,
// case-sensitive text search (no XML parsing, no entity decoding).

// The text between the first `<name>` and the first `</name>` after it;
// empty when either is missing. Nested tags stay in the value.
std::string TagValue(std::string_view text, std::string_view name);
// The text between the first `<name>` and the last `</name>` of the whole
// text; empty when that closing tag does not lie after the opening one.
std::string LastTagValue(std::string_view text, std::string_view name);
// The user-facing text of `name`: "#13#10" becomes a line break, then the
// "hr" variant for a Croatian language identifier (any whose primary language is
// 0x1A), else the "en" variant, else the whole value.
std::string LocalizedTagValue(std::string_view text, std::string_view name, uint32_t lgid);
// The same in the install language (InstallLgID of the install context).
std::string LocalizedTagValue(std::string_view text, std::string_view name);

// Whether `lgid` is Croatian by its primary language (26 and 1050 both are).
inline bool IsCroatianLgID(uint32_t lgid) {
  return (lgid & 0xFF) == 0x1A;
}

// Digit-group encoding of format 1: two base-25 digits ("0"-"9", "A"-"O")
// per UTF-16 code unit from 0 to 624; bytes 8, 10, 13 and 32 stand for
// themselves. Decoding stops before the last byte, so a byte left alone at
// the end is dropped. Raises std::invalid_argument on a group with a byte
// that is no digit.
std::string DecodeDigitGroups(std::string_view body);
// The inverse for UTF-8 text; raises std::invalid_argument naming the first
// character that has no code unit below 625 (or bytes that are no UTF-8).
// Spaces and line breaks inside the text stay readable; a last one is
// encoded, since the decoder drops a single byte at the end.
std::string EncodeDigitGroups(std::string_view text);

// A list of URLs separated by ";", split at every ";" with nothing trimmed or
// dropped: "a;;b" has an empty middle entry and "" is one empty entry.
std::vector<std::string> SplitFileList(std::string_view list);

// Envelope codes of an answer.
enum : uint8_t {
  svcNone = 0,      // no valid envelope
  svcOk = 1,        // payload in cgi_data
  svcAccepted = 2,  // accepted, no payload
  svcUnknown = 3,   // the service does not know the product
};

// Receives one service answer in Response and unpacks it with Check.
class TXServiceDataFiler {
 public:
  uint8_t Status = svcNone;
  uint8_t Format = 0;
  std::string Payload;

  TMemoryStream& Response() { return response_; }
  // Reads the envelope and the payload of what Response holds, then empties
  // Response. True for code 1 (Payload set) and code 2 (Payload empty).
  bool Check();

 private:
  TMemoryStream response_;
};

}  // namespace velmora
