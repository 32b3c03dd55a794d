/*
 * Expands path macros in a text: a process-wide, mutex-guarded chain of registered expander
 * functions runs first, in registration order, and the built-in text macros follow. ExpandPathAt
 * copies the chain under the lock and runs the expanders without holding it. ExpandSystemPaths and
 * ExpandApplicationPaths are expanders that substitute the folder values from SystemPathValues and
 * ApplicationPathValues.
 */
#include "platform/PathMacros.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/Text.h"

namespace velmora {
namespace {

struct Chain {
  std::mutex lock;
  std::vector<std::pair<TMacroExpander, const void*>> entries;
};
// A function-local static, so the chain exists on first use, whatever order the registering
// objects are initialised in.
Chain& TheChain() {
  static Chain chain;
  return chain;
}

// Breaks at CR, LF or CRLF and keeps empty inner lines but drops a trailing empty one. For
// example, "a\r\n\nb" gives "a", "", "b".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Line-wise rewrite of the text after the first occurrence of `macro`.
template <class F>
std::string RewriteLines(std::string_view text, std::string_view macro, F rewrite) {
  std::string out;
  bool first = true;
  for (auto& line : SplitLines(text)) {
    const size_t at = line.find(macro);
    if (at != std::string::npos) {
      // Only the first occurrence on a line counts: the text before it is kept, and everything
      // after it, later occurrences included, goes to `rewrite`.
      line = line.substr(0, at) + rewrite(std::string_view(line).substr(at + macro.size()));
    }
    if (!first) out += "\r\n";
    out += line;
    first = false;
  }
  // Lines are rejoined with CRLF whatever their original break was, and the whole result is
  // trimmed.
  return std::string(Trim(out));
}

bool RegNameChar(unsigned char c) {
  return c == ' ' || c == '!' || c == '#' || c == '*' || c == '-' || c == '.' || c == ':' ||
         c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Every character outside the allowed set becomes "_"; a UTF-8 sequence is one
// character (all of them are above 255 or outside the set).
std::string RegName(std::string_view s) {
  s = Trim(s);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += RegNameChar(c) ? static_cast<char>(c) : '_';
      continue;
    }
    // A byte of 0x80 or above starts a multi-byte sequence; its continuation bytes (10xxxxxx) are
    // skipped so the whole sequence gives one "_".
    out += '_';
    while (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80)
      ++i;
  }
  return out;
}

std::string RemoveMacro(std::string_view text, std::string_view macro) {
  return ReplaceMacro(text, macro, "");
}

}  // namespace

void RegisterMacroExpander(TMacroExpander expander, const void* owner) {
  Chain& chain = TheChain();
  std::lock_guard guard(chain.lock);
  chain.entries.emplace_back(expander, owner);
}

void UnregisterMacroExpander(TMacroExpander expander, const void* owner) {
  Chain& chain = TheChain();
  std::lock_guard guard(chain.lock);
  // Only the first matching pair is removed, so a pair registered twice needs two unregistrations.
  for (auto it = chain.entries.begin(); it != chain.entries.end(); ++it) {
    if (it->first == expander && it->second == owner) {
      chain.entries.erase(it);
      return;
    }
  }
}

std::string ReplaceMacro(std::string_view text, std::string_view macro, std::string_view value) {
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t at = text.find(macro, pos);
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos));
    out.append(value);
    pos = at + macro.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string ExpandPath(std::string_view text) {
  return ExpandPathAt(text, NowAsDateTime());
}

std::string ExpandPathAt(std::string_view text, TDateTime now) {
  std::vector<std::pair<TMacroExpander, const void*>> entries;
  {
    Chain& chain = TheChain();
    std::lock_guard guard(chain.lock);
    // The copy lets an expander register or unregister an expander without blocking on this
    // non-recursive lock.
    entries = chain.entries;
  }
  std::string s(text);
  for (const auto& entry : entries)
    s = entry.first(s);
  if (s.find('<') == std::string::npos) return s;

  if (s.find("<now>") != std::string::npos) {
    const double days = std::floor(now.Value);
    // Example: a Value of 45000.75 gives days 45000 and 7500, so the result is "45000.7500". The
    // cap keeps the fraction below 10000.
    const auto tenThousandths = static_cast<int64_t>((now.Value - days) * 10000.0);
    s = ReplaceMacro(s, "<now>",
                     std::to_string(static_cast<int64_t>(days)) + "." +
                         std::to_string(std::min<int64_t>(tenThousandths, 9999)));
  }
  // The markers are removed and then the whole text is case-changed, not just the part after the
  // marker; a text with both ends up upper case.
  if (s.find("<low>") != std::string::npos) s = LowerCase(RemoveMacro(s, "<low>"));
  if (s.find("<up>") != std::string::npos) s = UpperCase(RemoveMacro(s, "<up>"));
  if (s.find("<short>") != std::string::npos) {
    s = RewriteLines(s, "<short>", [](std::string_view path) { return ShortPathName(path); });
  }
  if (s.find("<reg>") != std::string::npos) s = RewriteLines(s, "<reg>", RegName);
  return s;
}

std::string ExpandSystemPaths(std::string_view text) {
  if (text.find('<') == std::string_view::npos) return std::string(text);
  const TSystemPathValues& v = SystemPathValues();
  // Replacements run in table order, so a value that itself contains a later macro of the table is
  // expanded too.
  const std::pair<const char*, const std::string*> macros[] = {
      {"<win>", &v.Win},
      {"<sys>", &v.Sys},
      {"<tmp>", &v.Tmp},
      {"<pf>", &v.Pf},
      {"<wpf>", &v.Wpf},
      {"<home>", &v.Home},
      {"<desk>", &v.Desk},
      {"<appdata>", &v.AppData},
      {"<mydoc>", &v.MyDoc},
      {"<mymusic>", &v.MyMusic},
      {"<mypictures>", &v.MyPictures},
      {"<com>", &v.Com},
      {"<user>", &v.User},
  };
  std::string s(text);
  for (const auto& [macro, value] : macros)
    s = ReplaceMacro(s, macro, *value);
  return s;
}

std::string ExpandApplicationPaths(std::string_view text) {
  if (text.find('<') == std::string_view::npos) return std::string(text);
  const TApplicationPathValues& v = ApplicationPathValues();
  // "<exe>" never matches inside "<exen>", because the character after "<exe" there is "n", so
  // this order leaves "<exen>" intact.
  std::string s = ReplaceMacro(text, "<exe>", v.Exe);
  s = ReplaceMacro(s, "<exen>", v.ExeName);
  return ReplaceMacro(s, "<data>", v.Data);
}

}  // namespace velmora
