/*
 * Builds the answers xserve sends and maps request paths to files under a canonical root. Answer
 * reads answers/APP-VER.txt and replaces ${BASE}. It then scans for URLs under the base, decodes
 * each with PercentDecode, checks it with Resolve and appends the file's digest from Sha256Of.
 * Sha256Of caches digests per path in a map guarded by mutex_, and reuses one while the file's
 * size and write time match. Envelope wraps the result for the service reply.
 */
#include "Answers.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "service/ServiceAnswer.h"
#include "service/Sha256.h"

namespace velmora::xserve {

namespace fs = std::filesystem;

namespace {

// Accepts only letters, digits, '.', '_' and '-', with no leading dot, so a name part cannot be
// empty, climb with "..", or add a path separator; "1.2-beta" passes and "../x" fails.
bool SafeNamePart(std::string_view s) {
  if (s.empty() || s.front() == '.') return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Where a URL ends inside an answer text.
bool EndsUrl(char c) {
  return c == ';' || c == '<' || c == '>' || c == '"' || c == '\'' || c == ' ' || c == '\t' ||
         c == '\r' || c == '\n' || c == '#' || c == '?';
}

}  // namespace

// fs::canonical throws when the root does not exist, and it resolves links once, so the prefix
// check in Resolve compares against a link-free path.
TRoot::TRoot(fs::path root) : root_(fs::canonical(root)) {}

std::optional<fs::path> TRoot::Resolve(std::string_view requestPath) const {
  if (requestPath.empty() || requestPath.front() != '/') return std::nullopt;
  if (requestPath.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path relative = fs::path(std::string(requestPath.substr(1))).lexically_normal();
  // Normalizing first folds inner ".." steps, so "/a/../../etc" becomes "../etc" and is caught by
  // the leading ".." test; "/" normalizes to empty and is refused.
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return std::nullopt;
  std::error_code ec;
  const fs::path file = fs::canonical(root_ / relative, ec);
  if (ec) return std::nullopt;
  // The canonical path has no links left: it must still lie inside the root.
  const auto [rootEnd, fileAt] =
      std::mismatch(root_.begin(), root_.end(), file.begin(), file.end());
  // std::mismatch compares whole path components, so a sibling such as /srv/rootx does not count
  // as inside /srv/root.
  if (rootEnd != root_.end()) return std::nullopt;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  return file;
}

std::string TRoot::Sha256Of(const fs::path& file) {
  // The throwing overloads are used here, so a file that vanished raises
  // std::filesystem::filesystem_error to the caller.
  const uintmax_t size = fs::file_size(file);
  const auto time = fs::last_write_time(file);
  {
    std::lock_guard lock(mutex_);
    const auto it = digests_.find(file.string());
    if (it != digests_.end() && it->second.Size == size && it->second.Time == time)
      return it->second.Hex;
  }
  // The digest is computed outside the lock so hashing does not hold up other requests; two
  // requests may both hash the same file, and the later store wins.
  const std::string hex = Sha256HexOfFile(file.string());
  std::lock_guard lock(mutex_);
  digests_[file.string()] = Digest{size, time, hex};
  return hex;
}

std::optional<std::string> TRoot::Answer(std::string_view app, std::string_view ver,
                                         const std::string& base) {
  if (!SafeNamePart(app) || !SafeNamePart(ver)) return std::nullopt;
  const fs::path file = root_ / "answers" / (std::string(app) + "-" + std::string(ver) + ".txt");
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + file.string());
  std::string text = content.str();

  constexpr std::string_view kBase = "${BASE}";
  // The search resumes after the inserted base, so a base that itself contains "${BASE}" is not
  // expanded again.
  for (size_t at = text.find(kBase); at != std::string::npos;
       at = text.find(kBase, at + base.size()))
    text.replace(at, kBase.size(), base);

  const std::string prefix = base + "/";
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) {
    size_t end = at + prefix.size();
    while (end < text.size() && !EndsUrl(text[end]))
      ++end;
    // A URL already followed by '#' keeps its own fragment and gets no digest.
    if (end < text.size() && text[end] == '#') {
      at = end;
      continue;
    }
    const auto path =
        PercentDecode(std::string_view(text).substr(at + base.size(), end - at - base.size()));
    const auto target = path ? Resolve(*path) : std::nullopt;
    if (target) {
      const std::string fragment = "#sha256=" + Sha256Of(*target);
      text.insert(end, fragment);
      end += fragment.size();
    }
    // Continuing after the inserted fragment keeps the scan from revisiting it.
    at = end;
  }
  return text;
}

std::string Envelope(const std::optional<std::string>& answer, int format) {
  if (!answer) return "<cgi_status><code>3</code></cgi_status>\r\n";
  return "<cgi_status><code>1</code><format>" + std::to_string(format) +
         "</format></cgi_status>\r\n<cgi_data>" +
         (format == 1 ? EncodeDigitGroups(*answer) : *answer) + "</cgi_data>\r\n";
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two characters after it, so "ab%4" fails.
    if (i + 2 >= text.size()) return std::nullopt;
    const std::string hex(text.substr(i + 1, 2));
    if (!std::isxdigit(static_cast<unsigned char>(hex[0])) ||
        !std::isxdigit(static_cast<unsigned char>(hex[1])))
      return std::nullopt;
    const char c = static_cast<char>(std::stoi(hex, nullptr, 16));
    // "%00" is refused here, as Resolve would also refuse a NUL.
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

}  // namespace velmora::xserve
