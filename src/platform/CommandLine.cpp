/*
 * Parses and builds command lines in which double quotes group blanks and a doubled quote stands
 * for one quote. TNxParams keeps every argument, unquoted, in positional_. Each argument after the
 * first that is not empty is also kept as a switch under a normalised name. SplitArguments and
 * JoinArguments split and join an argument vector with the same quoting.
 */
#include "platform/CommandLine.h"

#include "core/Text.h"

namespace velmora {
namespace {
// Empty arguments need quotes too, or they would vanish on a later split.
bool NeedsQuotes(std::string_view s) {
  return s.empty() || s.find_first_of(" \t\"") != std::string_view::npos;
}
}  // namespace

std::string RemoveQuotes(std::string_view text) {
  // Only a text that both starts and ends with a quote is changed, and inner doubled quotes
  // collapse: "a""b" gives a"b.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
  const std::string_view inner = text.substr(1, text.size() - 2);
  std::string out;
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
  }
  return out;
}

// Inverse of RemoveQuotes: each quote is doubled, so a"b gives "a""b".
std::string AddQuotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + '"';
}

TNxParams::TNxParams() {
  Parse(ProcessCommandLine());
}
TNxParams::TNxParams(std::string_view text) {
  Parse(text);
}

std::string TNxParams::NormaliseName(std::string_view name) {
  std::string n = LowerCase(name);
  // Leading dashes are removed first, then leading slashes, so "--Lang", "/lang" and "-/lang" all
  // give "lang".
  const size_t dashes = n.find_first_not_of('-');
  n.erase(0, dashes == std::string::npos ? n.size() : dashes);
  const size_t slashes = n.find_first_not_of('/');
  n.erase(0, slashes == std::string::npos ? n.size() : slashes);
  return n;
}

void TNxParams::Parse(std::string_view input) {
  std::string text(input);
  for (char& c : text) {
    // Tabs become spaces first, so a tab inside quotes comes back as a space.
    if (c == '\t') c = ' ';
  }
  // Blanks inside a quoted span become tabs so that the split keeps the span whole.
  size_t open = text.find('"');
  while (open != std::string::npos) {
    const size_t close = text.find('"', open + 1);
    // An unclosed quote ends the marking, and the text after it splits on every space.
    if (close == std::string::npos) break;
    for (size_t i = open + 1; i < close; ++i) {
      if (text[i] == ' ') text[i] = '\t';
    }
    open = text.find('"', close + 1);
  }
  const std::string trimmed(Trim(text));
  if (trimmed.empty()) return;

  size_t start = 0;
  // Arguments split on single spaces, so two spaces in a row give an empty argument; it is kept as
  // positional but never becomes a switch.
  for (size_t index = 0; start <= trimmed.size(); ++index) {
    size_t end = trimmed.find(' ', start);
    if (end == std::string::npos) end = trimmed.size();
    std::string arg = trimmed.substr(start, end - start);
    start = end + 1;
    for (char& c : arg) {
      if (c == '\t') c = ' ';
    }
    positional_.push_back(RemoveQuotes(arg));
    // Index 0, the program name, is never a switch.
    if (index == 0 || arg.empty()) continue;
    const size_t sep = arg.find_first_of("=:");
    const std::string name = NormaliseName(arg.substr(0, sep));
    // The split is at the first = or :, so "/out:C:\x" gives switch "out" with value "C:\x". A
    // later switch of the same name overwrites the value.
    switches_[name] = sep == std::string::npos ? std::string() : RemoveQuotes(arg.substr(sep + 1));
  }
}

bool TNxParams::HasParam(std::string_view name) const {
  return switches_.count(NormaliseName(name)) != 0;
}

std::string TNxParams::GetParam(std::string_view name) const {
  const auto it = switches_.find(NormaliseName(name));
  return it == switches_.end() ? std::string() : it->second;
}

void TNxParams::Clear() {
  positional_.clear();
  switches_.clear();
}

std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> args;
  std::string current;
  bool inArg = false;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Inside quotes a doubled quote gives one literal quote. Otherwise a quote toggles quoting
      // and marks the argument as started, so "" alone yields an empty argument.
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        current += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      inArg = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArg) args.push_back(std::move(current));
      current.clear();
      inArg = false;
    } else {
      current += c;
      inArg = true;
    }
  }
  if (inArg) args.push_back(std::move(current));
  return args;
}

std::string JoinArguments(const std::vector<std::string>& argv) {
  std::string out;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (i) out += ' ';
    if (!NeedsQuotes(a)) {
      out += a;
      continue;
    }
    const size_t sep = a.find_first_of("=:");
    // For a switch whose first blank or quote comes after the separator, only the value is quoted:
    // -name=a b gives -name="a b".
    const bool isSwitch = i > 0 && !a.empty() && (a[0] == '-' || a[0] == '/') &&
                          sep != std::string::npos && a.find_first_of(" \t\"") > sep;
    out += isSwitch ? a.substr(0, sep + 1) + AddQuotes(a.substr(sep + 1)) : AddQuotes(a);
  }
  return out;
}

}  // namespace velmora
