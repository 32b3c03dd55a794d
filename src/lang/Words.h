#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lang/LgKeys.h"

namespace velmora {

class TStream;

// One entry of a words text: a key and its UTF-8 value.
struct TXLgWord {
  TXLgKey Key = 0;
  std::string Text;
  bool operator==(const TXLgWord&) const = default;
};

// Bytes of a text file as UTF-8: a byte-order mark selects UTF-8, UTF-16 LE or
// UTF-16 BE (and is dropped); without one the bytes are taken as UTF-8, the
// system's 8-bit code page. Invalid sequences become U+FFFD, so what leaves
// here is always valid UTF-8.
std::string TextToUtf8(std::string_view bytes);

// The key a words line names: 1 to 8 hexadecimal digits, surrounding blanks
// allowed. None for anything else, and for 0, which is no key.
std::optional<TXLgKey> ParseWordKey(std::string_view name);

// The pairs of a words text in file order. Lines end with CR LF or LF; the
// name is the text before the first "=", the value the rest as it stands. A
// line without "=" or whose name is not a key is skipped. Duplicates are kept.
std::vector<TXLgWord> ParseWords(std::string_view bytes);
// The same from a stream, from its position to its end.
std::vector<TXLgWord> ReadWords(TStream& stream);

// A words text as the language files store it: "XXXXXXXX=value" with eight
// upper-case hexadecimal digits, lines ended by CR LF, as UTF-8 without a mark.
std::string FormatWords(const std::vector<TXLgWord>& words);

// A words source as people write it: the words text plus empty lines and
// comment lines that start with "#". Unlike ParseWords it refuses what would
// be lost silently: on the first line that is neither a comment nor
// "KEY=value", a key given twice, text that is not valid UTF-8, or key 1
// differing from `lgid`, it answers false and names the line in `error`.
// Key 1 is added (first) when the source lacks it.
bool CompileWordsSource(std::string_view bytes, uint32_t lgid, std::vector<TXLgWord>& words,
                        std::string& error);

}  // namespace velmora
