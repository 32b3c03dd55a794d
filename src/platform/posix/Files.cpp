/*
 * Reads and writes file metadata, INI-style profile files and version numbers for the Linux
 * backend. Windows-shaped calls are mapped onto POSIX equivalents: the read-only attribute becomes
 * the owner's write bit, and the last-write time becomes a local-time TDateTime. A file's version
 * comes from an extended attribute, or else from the version resource of a PE image. Every profile
 * call loads the whole file into an IniFile, edits its lines in memory with FindSection, IsKey and
 * InsertPoint, then writes it back through SaveIni's temporary file and rename.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/Text.h"
#include "platform/PlatformError.h"
#include "platform/posix/Env.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {
constexpr const char* kVersionAttribute = "user.xinstall.version";
constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as days since 1899-12-30

// Splits at dots into at most four numbers. A piece that is empty or holds anything but decimal
// digits becomes 0, missing pieces stay 0, and pieces past the fourth are ignored. For example
// "1.x.3" gives {1,0,3,0} and "1.2.3.4.5" gives {1,2,3,4}. After the last piece `start` becomes
// size+1, which ends the loop.
std::array<uint32_t, 4> ParseVersion(std::string_view text) {
  std::array<uint32_t, 4> numbers{};
  size_t start = 0;
  for (auto& number : numbers) {
    if (start > text.size()) break;
    size_t end = text.find('.', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string piece(text.substr(start, end - start));
    char* stop = nullptr;
    const unsigned long v = std::strtoul(piece.c_str(), &stop, 10);
    number = (!piece.empty() && *stop == 0) ? static_cast<uint32_t>(v) : 0;
    start = end + 1;
  }
  return numbers;
}

// Bounded little-endian reads of a file image.
struct Image {
  std::vector<uint8_t> bytes;
  // Written as `n <= size - at` after `at <= size`, so a huge offset or length cannot wrap around
  // and pass the check.
  bool Has(size_t at, size_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
  // Reads that run past the end give 0 instead of failing, so every later header field taken from
  // a truncated image is simply 0.
  uint32_t U16(size_t at) const { return Has(at, 2) ? bytes[at] | bytes[at + 1] << 8 : 0; }
  uint32_t U32(size_t at) const {
    return Has(at, 4) ? U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16 : 0;
  }
};

// The fixed file version of a PE file's version resource.
std::optional<std::array<uint32_t, 4>> PeVersion(const Image& im) {
  if (!im.Has(0, 64) || im.bytes[0] != 'M' || im.bytes[1] != 'Z') return std::nullopt;
  // The header offset is stored at 0x3C. It must leave room for 24 bytes and start with the
  // expected signature, or the file is not treated as a PE image.
  const size_t pe = im.U32(0x3C);
  if (!im.Has(pe, 24) || im.U32(pe) != 0x00004550) return std::nullopt;
  const size_t sections = im.U16(pe + 6);
  const size_t optSize = im.U16(pe + 20);
  const size_t opt = pe + 24;
  const uint32_t magic = im.U16(opt);
  // The optional header's magic picks one of two fixed offsets to the data directory array. The
  // resource directory's address sits 16 bytes into that array.
  const size_t dirs = opt + (magic == 0x20b ? 112 : 96);
  const uint32_t rsrcRva = im.U32(dirs + 16);
  if (rsrcRva == 0) return std::nullopt;
  // The section table follows the optional header, whose size comes from the file header rather
  // than from the magic.
  const size_t table = opt + optSize;
  // Maps an address to a file offset through the first 40-byte section entry whose range contains
  // it. The larger of the entry's two sizes is used as the range, and the result is the entry's
  // file offset plus the distance into the section.
  const auto toOffset = [&](uint32_t rva) -> std::optional<size_t> {
    for (size_t i = 0; i < sections; ++i) {
      const size_t s = table + i * 40;
      const uint32_t va = im.U32(s + 12);
      const uint32_t size = std::max(im.U32(s + 8), im.U32(s + 16));
      if (rva >= va && rva - va < size) return im.U32(s + 20) + (rva - va);
    }
    return std::nullopt;
  };
  const auto root = toOffset(rsrcRva);
  if (!root) return std::nullopt;
  // Type 16 (version), then the first name, then the first language.
  size_t dir = *root;
  for (int level = 0; level < 3; ++level) {
    // Named and numbered entries are counted together, and each entry is 8 bytes after the 16-byte
    // directory header.
    const size_t count = im.U16(dir + 12) + im.U16(dir + 14);
    std::optional<uint32_t> next;
    for (size_t i = 0; i < count && !next; ++i) {
      const size_t entry = dir + 16 + i * 8;
      if (!im.Has(entry, 8)) return std::nullopt;
      if (level == 0 && im.U32(entry) != 16) continue;
      next = im.U32(entry + 4);
    }
    if (!next) return std::nullopt;
    // The high bit marks a subdirectory. The first two levels must point to directories and the
    // third to a data entry, or the layout is rejected. Offsets are taken relative to the start of
    // the resource section.
    const bool isDir = (*next & 0x80000000u) != 0;
    if (isDir != (level < 2)) return std::nullopt;
    dir = *root + (*next & 0x7FFFFFFFu);
  }
  const auto data = toOffset(im.U32(dir));
  const size_t size = im.U32(dir + 4);
  if (!data || !im.Has(*data, size)) return std::nullopt;
  // Scans the resource data in 4-byte steps for the fixed-info signature, with 16 bytes still
  // available. The two words after it hold the version in high and low halves; for example
  // 0x00010002 gives 1 and 2.
  for (size_t at = *data; at + 16 <= *data + size; at += 4) {
    if (im.U32(at) == 0xFEEF04BDu) {
      const uint32_t ms = im.U32(at + 8);
      const uint32_t ls = im.U32(at + 12);
      return std::array<uint32_t, 4>{ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF};
    }
  }
  return std::nullopt;
}

// `crlf` records that any line ended in CR, and SaveIni then writes every line with CRLF.
struct IniFile {
  std::vector<std::string> lines;
  bool crlf = false;
};

// A missing or unreadable file gives an empty IniFile, so readers fall back to their default and
// writers start a new file.
IniFile LoadIni(const std::string& file) {
  IniFile ini;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      ini.crlf = true;
    }
    ini.lines.push_back(std::move(line));
  }
  return ini;
}

bool SaveIni(const std::string& file, const IniFile& ini) {
  std::error_code ec;
  const fs::path path(file);
  // Directory creation errors are ignored here; a failure shows up when the temporary file cannot
  // be opened.
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  std::string text;
  for (const auto& line : ini.lines)
    text += line + (ini.crlf ? "\r\n" : "\n");
  // The replacement takes the file's permission bits before it holds any
  // text, so a private profile is never readable by others, not even for a
  // moment. A new file gets the usual mode.
  struct stat st {};
  const bool existed = ::stat(file.c_str(), &st) == 0;
  const std::string temp = file + ".tmp";
  ::unlink(temp.c_str());
  const int fd =
      ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : 0666);
  if (fd < 0) return false;
  // Only the permission bits are copied, so a read-only or private original keeps exactly its
  // mode.
  bool ok = !existed || ::fchmod(fd, st.st_mode & 07777) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, so the loop cannot spin forever.
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  // rename replaces the target in one step, so readers see either the old file or the complete new
  // one. On any failure the temporary file is removed and the original is left untouched.
  if (ok) fs::rename(temp, file, ec);
  if (!ok || ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

// A section line is a trimmed line that starts with '[' and holds a ']'. Anything after the first
// ']' is ignored, and "[]" gives an empty name.
bool IsSection(const std::string& line, std::string_view* name = nullptr) {
  const std::string_view t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return false;
  const size_t close = t.find(']');
  if (close == std::string_view::npos) return false;
  if (name) *name = Trim(t.substr(1, close - 1));
  return true;
}

// [header, end) of the section, or header == npos.
std::pair<size_t, size_t> FindSection(const IniFile& ini, std::string_view section) {
  // Only the first section with a matching name, compared with SameText, is used. Its range runs
  // up to the next section line, so it includes any trailing blank lines and comments.
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    std::string_view name;
    if (!IsSection(ini.lines[i], &name) || !SameText(name, section)) continue;
    size_t end = i + 1;
    while (end < ini.lines.size() && !IsSection(ini.lines[end]))
      ++end;
    return {i, end};
  }
  return {std::string::npos, ini.lines.size()};
}

// Lines without '=' never match, and only the text before the first '=' is compared, after
// trimming.
bool IsKey(const std::string& line, std::string_view key) {
  const size_t eq = line.find('=');
  return eq != std::string::npos && SameText(Trim(std::string_view(line).substr(0, eq)), key);
}

// Past the last non-blank line of the section, so new keys stay above blank separators.
size_t InsertPoint(const IniFile& ini, size_t header, size_t end) {
  // For example, with the header at 3, "a=1" at 4, a blank line at 5 and end 6, the result is 5. A
  // key inserted there stays above the blank line.
  size_t at = end;
  while (at > header + 1 && Trim(ini.lines[at - 1]).empty())
    --at;
  return at;
}
}  // namespace

// Only backslashes are replaced with slashes; drive letters and other parts of the path are left
// as they are.
std::string NativePath(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

uint32_t GetFileAttributes(std::string_view path) {
  struct stat st {};
  if (::stat(std::string(path).c_str(), &st) != 0) return faInvalid;
  // Only the owner's write bit is considered. Since stat follows symbolic links, a link reports
  // its target.
  if (S_ISDIR(st.st_mode)) return faDirectory | ((st.st_mode & S_IWUSR) ? 0 : faReadOnly);
  return (st.st_mode & S_IWUSR) ? faNormal : faReadOnly;
}

bool SetFileAttributes(std::string_view path, uint32_t attributes) {
  const std::string p(path);
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  // Every other attribute bit is ignored, and only the owner's write bit is set or cleared. The
  // mask drops the file-type bits before chmod.
  const mode_t mode = (attributes & faReadOnly) ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
  return ::chmod(p.c_str(), mode & 07777) == 0;
}

std::optional<std::array<uint32_t, 4>> ReadFileVersion(std::string_view path) {
  const std::string p(path);
  char buf[64];
  // An empty attribute, or one longer than the 64-byte buffer (getxattr then fails), falls through
  // to reading the file itself.
  const ssize_t n = ::getxattr(p.c_str(), kVersionAttribute, buf, sizeof buf);
  if (n > 0) return ParseVersion(std::string_view(buf, static_cast<size_t>(n)));
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  Image im;
  // The whole file is read into memory before its headers are parsed.
  im.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return PeVersion(im);
}

bool WriteFileVersion(std::string_view path, std::string_view version) {
  return ::setxattr(std::string(path).c_str(), kVersionAttribute, version.data(), version.size(),
                    0) == 0;
}

TDateTime GetFileLastWriteTime(std::string_view path) {
  struct stat st {};
  if (::stat(std::string(path).c_str(), &st) != 0) return TDateTime{0};
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  // Adding the zone offset turns the UTC seconds into local wall-clock seconds. For example, mtime
  // 43200 at UTC+2 gives 50400 seconds, or 25569.5833 days.
  const double local = static_cast<double>(st.st_mtime) + static_cast<double>(tm.tm_gmtoff);
  return TDateTime{kUnixEpochDays + local / 86400.0};
}

bool SetFileLastWriteTime(std::string_view path, TDateTime time) {
  // Local wall-clock fields of the date-time, then mktime for the zone's offset.
  const double secondsLocal = std::floor((time.Value - kUnixEpochDays) * 86400.0 + 1e-6);
  const auto asTime = static_cast<std::time_t>(secondsLocal);
  std::tm tm{};
  // gmtime_r only splits the already local seconds into fields. mktime then applies the zone, and
  // with tm_isdst -1 it decides daylight saving itself.
  gmtime_r(&asTime, &tm);
  tm.tm_isdst = -1;
  // Seconds are rounded down to an even number, so 37 becomes 36.
  tm.tm_sec -= tm.tm_sec % 2;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return false;
  // UTIME_OMIT leaves the access time unchanged; only the modification time is set, with zero
  // nanoseconds.
  const timespec times[2] = {{0, UTIME_OMIT}, {t, 0}};
  return ::utimensat(AT_FDCWD, std::string(path).c_str(), times, 0) == 0;
}

std::string SystemProfileFile() {
  // ConfigHome can raise ENxPlatformError when no home folder can be found.
  return posix::ConfigHome() + "/xinstall/win.ini";
}

bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, std::string_view file) {
  if (section.empty() || file.empty()) return false;
  const std::string path(file);
  IniFile ini = LoadIni(path);
  auto [header, end] = FindSection(ini, section);
  // A missing key removes the whole section, including its trailing blank lines. A section that
  // does not exist counts as success without touching the file.
  if (!key) {
    if (header == std::string::npos) return true;
    ini.lines.erase(ini.lines.begin() + static_cast<ptrdiff_t>(header),
                    ini.lines.begin() + static_cast<ptrdiff_t>(end));
    return SaveIni(path, ini);
  }
  if (header == std::string::npos) {
    if (!value) return true;
    // A new section and its key are appended at the end of the file.
    ini.lines.push_back("[" + std::string(section) + "]");
    ini.lines.push_back(std::string(*key) + "=" + std::string(*value));
    return SaveIni(path, ini);
  }
  for (size_t i = header + 1; i < end; ++i) {
    if (!IsKey(ini.lines[i], *key)) continue;
    if (value) {
      // The whole line is rewritten as key=value, using the caller's spelling of the key. Only the
      // first matching line in the section is changed or erased.
      ini.lines[i] = std::string(*key) + "=" + std::string(*value);
    } else {
      ini.lines.erase(ini.lines.begin() + static_cast<ptrdiff_t>(i));
    }
    return SaveIni(path, ini);
  }
  if (!value) return true;
  ini.lines.insert(ini.lines.begin() + static_cast<ptrdiff_t>(InsertPoint(ini, header, end)),
                   std::string(*key) + "=" + std::string(*value));
  return SaveIni(path, ini);
}

bool WritePrivateProfileSection(std::string_view section, std::string_view contents,
                                std::string_view file) {
  if (section.empty() || file.empty()) return false;
  std::vector<std::string> entries;
  size_t start = 0;
  while (start <= contents.size()) {
    // Entries may be separated by CR, LF or NUL, and empty pieces are dropped. For example
    // "a=1\0b=2\0\0" gives "a=1" and "b=2".
    size_t end = contents.find_first_of(std::string_view("\r\n\0", 3), start);
    if (end == std::string_view::npos) end = contents.size();
    if (end > start) entries.emplace_back(contents.substr(start, end - start));
    start = end + 1;
  }
  const std::string path(file);
  IniFile ini = LoadIni(path);
  const auto [header, end] = FindSection(ini, section);
  if (header == std::string::npos) {
    ini.lines.push_back("[" + std::string(section) + "]");
    ini.lines.insert(ini.lines.end(), entries.begin(), entries.end());
  } else {
    // Only the lines up to the insert point are replaced, so blank lines before the next section
    // survive. The entries are inserted as given, without checking that they hold '='.
    const size_t stop = InsertPoint(ini, header, end);
    ini.lines.erase(ini.lines.begin() + static_cast<ptrdiff_t>(header + 1),
                    ini.lines.begin() + static_cast<ptrdiff_t>(stop));
    ini.lines.insert(ini.lines.begin() + static_cast<ptrdiff_t>(header + 1), entries.begin(),
                     entries.end());
  }
  return SaveIni(path, ini);
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view def, std::string_view file) {
  const IniFile ini = LoadIni(std::string(file));
  const auto [header, end] = FindSection(ini, section);
  if (header == std::string::npos) return std::string(def);
  for (size_t i = header + 1; i < end; ++i) {
    if (IsKey(ini.lines[i], key)) {
      // The value is everything after the first '=', trimmed.
      return std::string(Trim(std::string_view(ini.lines[i]).substr(ini.lines[i].find('=') + 1)));
    }
  }
  return std::string(def);
}

bool SystemParametersInfo(uint32_t action, uint32_t uiParam, std::string_view text,
                          uint32_t flags) {
  // This call only logs the request and reports success.
  PlatformLog("system parameter " + std::to_string(action) + " (" + std::to_string(uiParam) +
              ", \"" + std::string(text) + "\", flags " + std::to_string(flags) +
              ") has no effect on this system");
  return true;
}

}  // namespace velmora
