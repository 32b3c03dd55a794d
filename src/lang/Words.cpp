/*
 * Turns the bytes of words files into UTF-8 and into key and text pairs, and back. TextToUtf8
 * picks a decoder from the byte-order mark. SanitizeUtf8 and Utf16ToUtf8 both write U+FFFD through
 * AppendUtf8 for what they cannot decode. ParseWords reads leniently and skips bad lines, while
 * CompileWordsSource applies the same line rules strictly and reports the first bad line by
 * number. FormatWords writes the fixed-width form that both of them read back.
 */
#include "lang/Words.h"

#include <charconv>
#include <unordered_map>

#include "core/Text.h"
#include "store/Stream.h"

namespace velmora {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Encodes one code point in 1 to 4 bytes, e.g. U+00E9 gives C3 A9. Callers here pass only values
// up to U+10FFFF.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Length of the valid UTF-8 sequence at the start of `s`, 0 when there is none
// (overlong forms, surrogates and values above U+10FFFF are invalid).
size_t ValidSequenceLength(std::string_view s) {
  // The caller passes a non-empty view. cont checks the bound, so a sequence cut short by the end
  // of s counts as invalid.
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they can only start overlong two-byte forms; leads 0xF5 and
  // above reach the final 0.
  if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (lead == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (lead == 0xF0 && b(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && b(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

std::string SanitizeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const size_t n = ValidSequenceLength(s);
    // Only the bad byte is replaced and the scan resumes after it, so the cut sequence E2 82
    // becomes two U+FFFD.
    if (n == 0) {
      AppendUtf8(out, kReplacement);
      s.remove_prefix(1);
    } else {
      out.append(s.substr(0, n));
      s.remove_prefix(n);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::string_view s, bool bigEndian) {
  std::string out;
  out.reserve(s.size());
  const auto unit = [&](size_t i) -> char16_t {
    // Byte order decides which of the two bytes is the high one; the caller has already removed
    // the mark.
    const auto hi = static_cast<unsigned char>(s[bigEndian ? i : i + 1]);
    const auto lo = static_cast<unsigned char>(s[bigEndian ? i + 1 : i]);
    return static_cast<char16_t>(hi << 8 | lo);
  };
  size_t i = 0;
  for (; i + 1 < s.size(); i += 2) {
    const char16_t u = unit(i);
    // A high surrogate is paired only when a full second unit follows and that unit is a low
    // surrogate. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < s.size()) {
      const char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A lone surrogate of either kind becomes U+FFFD, so the output stays valid UTF-8.
    AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : char32_t{u});
  }
  if (i < s.size()) AppendUtf8(out, kReplacement);  // an odd last byte
  return out;
}

}  // namespace

std::string TextToUtf8(std::string_view bytes) {
  // Text without a mark goes through SanitizeUtf8 just like text with a UTF-8 mark.
  if (bytes.starts_with("\xEF\xBB\xBF")) return SanitizeUtf8(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return Utf16ToUtf8(bytes.substr(2), true);
  return SanitizeUtf8(bytes);
}

std::optional<TXLgKey> ParseWordKey(std::string_view name) {
  name = Trim(name);
  // Takes at most 8 digits after trimming. from_chars in base 16 accepts either case but no "0x"
  // prefix, so "0x1" stops at the x and fails.
  if (name.empty() || name.size() > 8) return std::nullopt;
  TXLgKey key = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), key, 16);
  if (ec != std::errc() || end != name.data() + name.size() || key == 0) return std::nullopt;
  return key;
}

std::vector<TXLgWord> ParseWords(std::string_view bytes) {
  const std::string text = TextToUtf8(bytes);
  std::vector<TXLgWord> words;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    // A final line without LF is still read, and a text ending in LF gives no empty last line.
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::optional<TXLgKey> key = ParseWordKey(line.substr(0, eq));
    if (!key) continue;
    words.push_back({*key, std::string(line.substr(eq + 1))});
  }
  return words;
}

std::vector<TXLgWord> ReadWords(TStream& stream) {
  std::string bytes;
  char buffer[16384];
  // Reads chunks until Read returns 0 or a negative count.
  for (int64_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(n));
  return ParseWords(bytes);
}

std::string FormatWords(const std::vector<TXLgWord>& words) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const TXLgWord& w : words) {
    // Writes eight nibbles from the top, so key 1 becomes "00000001" and 0xABC becomes "00000ABC".
    for (int shift = 28; shift >= 0; shift -= 4)
      out += kDigits[(w.Key >> shift) & 0xF];
    out += '=';
    out += w.Text;
    out += "\r\n";
  }
  return out;
}

bool CompileWordsSource(std::string_view bytes, uint32_t lgid, std::vector<TXLgWord>& words,
                        std::string& error) {
  // words is emptied first. On false it keeps the pairs read before the bad line.
  words.clear();
  // The mark is noted before anything is removed. For UTF-16 the decoded text always differs from
  // the bytes, so the UTF-8 check below is skipped.
  const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  // A UTF-8 mark is dropped here so that valid UTF-8 with a mark decodes to exactly the remaining
  // bytes.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::string text = TextToUtf8(bytes);
  // Any replacement by SanitizeUtf8 makes the text differ, which is how invalid UTF-8 is detected.
  if (!utf16 && text != bytes) {
    error = "the text is not valid UTF-8";
    return false;
  }
  std::unordered_map<TXLgKey, int> lineOf;
  std::string_view rest = text;
  // line counts every line, empty and comment lines included, so error numbers match the file.
  for (int line = 1; !rest.empty(); ++line) {
    const size_t eol = rest.find('\n');
    std::string_view content = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (content.ends_with('\r')) content.remove_suffix(1);
    if (Trim(content).empty() || Trim(content).starts_with('#')) continue;
    const auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(line) + ": " + why;
      return false;
    };
    const size_t eq = content.find('=');
    if (eq == std::string_view::npos) return fail("no \"=\" between key and text");
    const std::optional<TXLgKey> key = ParseWordKey(content.substr(0, eq));
    if (!key)
      return fail("\"" + std::string(Trim(content.substr(0, eq))) +
                  "\" is not a key (1 to 8 hexadecimal digits, not 0)");
    // The first line of each key is remembered so the error can name both lines. Duplicates are
    // caught before the language key's value is checked.
    if (const auto [it, added] = lineOf.try_emplace(*key, line); !added)
      return fail("the key is given already in line " + std::to_string(it->second));
    const std::string_view value = content.substr(eq + 1);
    // The value must equal the decimal lgid exactly, so " 1050" or "0x41A" fails for 1050.
    if (*key == kLgTableLgID && value != std::to_string(lgid))
      return fail("key 1 says language " + std::string(value) + ", not " + std::to_string(lgid));
    words.push_back({*key, std::string(value)});
  }
  // On success the language key is always present; when the source lacks it, it is added at the
  // front.
  if (!lineOf.contains(kLgTableLgID))
    words.insert(words.begin(), TXLgWord{kLgTableLgID, std::to_string(lgid)});
  return true;
}

}  // namespace velmora
