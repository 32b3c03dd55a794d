// xreg: reads and edits the registry store of the Linux backend and exports
// it as a .reg text file.
#include <cctype>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/PlatformError.h"
#include "platform/Registry.h"

using namespace velmora;

namespace {
constexpr const char* kUsage =
    "usage: xreg query KEY [NAME]\n"
    "       xreg set KEY NAME sz|dword|binary DATA\n"
    "       xreg delete KEY [NAME]\n"
    "       xreg export [KEY]\n"
    "KEY begins with the root: HKCU\\, HKLM\\, HKCR\\, HKU\\ or the long names.\n"
    "NAME \"\" (empty) is the key's default value. dword DATA is decimal or 0x-hex;\n"
    "binary DATA is hex bytes, with or without commas (00,1f,ff).\n";

// A root handle plus the path below it. Full() gives the root's name, then a backslash and Path
// when Path is not empty.
struct KeyRef {
  HKEY Root = 0;
  std::string Path;
  std::string Full() const { return RootKeyName(Root) + (Path.empty() ? "" : "\\" + Path); }
};

// The path is written as the store reads it: empty levels (a doubled or a
// trailing "\\") are dropped, so "[...\\Software\\]" is never exported.
bool ParseKey(const std::string& text, KeyRef& key) {
  // The text before the first backslash is the root; with no backslash the whole text is the root
  // and Path stays empty.
  const size_t sep = text.find('\\');
  if (!ParseRootKey(text.substr(0, sep), key.Root)) return false;
  key.Path.clear();
  size_t start = sep == std::string::npos ? text.size() : sep + 1;
  while (start < text.size()) {
    size_t end = text.find('\\', start);
    if (end == std::string::npos) end = text.size();
    // Empty levels are skipped: "HKCU\A\\B\" gives Path "A\B".
    if (end > start) key.Path += (key.Path.empty() ? "" : "\\") + text.substr(start, end - start);
    start = end + 1;
  }
  return true;
}

int BadCommandLine(const std::string& why) {
  std::cerr << "xreg: " << why << " (see xreg --help)\n";
  return 2;
}

// Lower-case two-digit bytes joined by commas: {0, 31, 255} gives "00,1f,ff", and no bytes give
// "".
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
    if (i) s += ',';
    s += buf;
  }
  return s;
}

// Commas and spaces are skipped anywhere, so "00,1f ff" and "001fff" parse the same. An odd digit
// count fails. Bytes are appended only after every character has been checked, so out is unchanged
// on failure, and empty text succeeds with no bytes.
bool ParseHex(const std::string& text, std::vector<uint8_t>& out) {
  std::string digits;
  for (char c : text) {
    if (c == ',' || c == ' ') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return true;
}

// Backslash and double quote each get a backslash in front: a"b becomes "a\"b".
std::string RegQuoted(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') r += '\\';
    r += c;
  }
  return r + '"';
}

// REG_SZ data as a .reg file stores it in hex: UTF-16LE with its ending 0.
// A byte that is not UTF-8 becomes U+FFFD.
std::string HexString(const std::string& text) {
  std::vector<uint8_t> bytes;
  const auto unit = [&](uint32_t u) {
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  };
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The sequence length comes from the lead byte: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3 and
    // 11110xxx 4; a continuation byte or 0xF8 and up gives 0, which is invalid.
    const size_t len = b < 0x80         ? 1
                       : (b >> 5) == 6  ? 2
                       : (b >> 4) == 14 ? 3
                       : (b >> 3) == 30 ? 4
                                        : 0;
    uint32_t c = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    // A sequence cut short by the end of the text is invalid.
    bool valid = len != 0 && i + len <= text.size();
    for (size_t k = 1; valid && k < len; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      valid = (cont >> 6) == 2;
      c = c << 6 | (cont & 0x3F);
    }
    // On an invalid sequence only the lead byte is consumed, so the bytes after it are decoded
    // again and each stray continuation byte also becomes U+FFFD. Surrogate values and values
    // above U+10FFFF are rejected too.
    if (!valid || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      unit(0xFFFD);
      ++i;
      continue;
    }
    // U+1F600 minus 0x10000 is 0xF600, which gives the pair 0xD83D (0xD800 + 0x3D) and 0xDE00
    // (0xDC00 + 0x200).
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
    i += len;
  }
  // The ending 0 unit adds two zero bytes.
  unit(0);
  return "hex(1):" + Hex(bytes);
}

std::string ExportValue(const TNxRegValue& v) {
  char buf[32];
  switch (v.Type) {
    case rdtString:
      // A quoted string has no escape for a line break (nor for a 0): such
      // text is written in hex, which every .reg importer reads back as is.
      if (v.Text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return HexString(v.Text);
      return RegQuoted(v.Text);
    case rdtInteger:
      // Eight lower-case hex digits: 255 becomes dword:000000ff.
      std::snprintf(buf, sizeof buf, "dword:%08x", v.Integer);
      return buf;
    default:
      // Every other type, binary included, is written as comma-separated hex bytes.
      return "hex:" + Hex(v.Bytes);
  }
}

// A key that does not open is skipped without a message, together with its whole subtree. The key
// is opened on the shared reg, so its names and values are read before the recursion reopens other
// keys on it.
void ExportKey(TNxRegistry& reg, const KeyRef& key, std::ostream& out) {
  if (!reg.OpenKeyReadOnly(key.Path)) return;
  out << '[' << key.Full() << "]\n";
  for (const auto& name : reg.GetValueNames()) {
    out << (name.empty() ? "@" : RegQuoted(name)) << '=' << ExportValue(reg.ReadValue(name))
        << '\n';
  }
  out << '\n';
  // The subkey names are copied out first, because each recursive call opens a different key on
  // the same reg.
  const auto subkeys = reg.GetKeyNames();
  for (const auto& sub : subkeys) {
    ExportKey(reg, KeyRef{key.Root, key.Path.empty() ? sub : key.Path + "\\" + sub}, out);
  }
}

// Any type other than string or integer is shown as REG_BINARY.
const char* TypeName(TNxRegDataType t) {
  switch (t) {
    case rdtString:
      return "REG_SZ";
    case rdtInteger:
      return "REG_DWORD";
    default:
      return "REG_BINARY";
  }
}

void PrintValue(const std::string& name, const TNxRegValue& v) {
  std::cout << "    " << (name.empty() ? "(Default)" : name) << "    " << TypeName(v.Type)
            << "    ";
  if (v.Type == rdtString) {
    std::cout << v.Text;
  } else if (v.Type == rdtInteger) {
    // std::dec is restored so that later numbers print in decimal again.
    std::cout << "0x" << std::hex << v.Integer << std::dec;
  } else {
    std::cout << Hex(v.Bytes);
  }
  std::cout << '\n';
}

// args is the program, "query", KEY and an optional NAME; a size of 4 means NAME was given. A bare
// root with no path is reported as not found.
int Query(const KeyRef& key, const std::vector<std::string>& args) {
  TNxRegistry reg(KEY_READ);
  reg.SetRootKey(key.Root);
  if (key.Path.empty() || !reg.OpenKeyReadOnly(key.Path)) {
    std::cerr << "xreg: key " << key.Full() << " not found\n";
    return 1;
  }
  if (args.size() == 4) {
    if (!reg.ValueExists(args[3])) {
      std::cerr << "xreg: value \"" << args[3] << "\" not found in " << key.Full() << '\n';
      return 1;
    }
    PrintValue(args[3], reg.ReadValue(args[3]));
    return 0;
  }
  std::cout << key.Full() << '\n';
  for (const auto& name : reg.GetValueNames())
    PrintValue(name, reg.ReadValue(name));
  for (const auto& sub : reg.GetKeyNames())
    std::cout << key.Full() << '\\' << sub << '\n';
  return 0;
}

// main passes exactly six arguments: NAME, type and data are args[3] to args[5].
int Set(const KeyRef& key, const std::vector<std::string>& args) {
  TNxRegValue v;
  const std::string& type = args[4];
  const std::string& data = args[5];
  if (type == "sz") {
    v.Type = rdtString;
    v.Text = data;
  } else if (type == "dword") {
    v.Type = rdtInteger;
    try {
      // Decimal, or hex after "0x"; a leading zero does not mean octal.
      const bool hex = data.size() > 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X');
      const std::string digits = hex ? data.substr(2) : data;
      // The first character must be a digit, because stoull would otherwise accept leading
      // whitespace or a sign such as "-1" and wrap it.
      if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0]))) {
        throw std::invalid_argument(data);
      }
      size_t used = 0;
      const unsigned long long n = std::stoull(digits, &used, hex ? 16 : 10);
      // The used check rejects trailing text such as "12abc", and 4294967296 is rejected as too
      // large for 32 bits.
      if (used != digits.size() || n > 0xFFFFFFFFull) throw std::out_of_range(data);
      v.Integer = static_cast<uint32_t>(n);
    } catch (const std::exception&) {
      return BadCommandLine("dword data \"" + data + "\" is not a 32-bit number");
    }
  } else if (type == "binary") {
    v.Type = rdtBinary;
    if (!ParseHex(data, v.Bytes)) return BadCommandLine("binary data \"" + data + "\" is not hex");
  } else {
    return BadCommandLine("unknown type \"" + type + "\"");
  }
  // The data has been fully parsed by this point, so bad data never touches the store.
  TNxRegistry reg;
  reg.SetRootKey(key.Root);
  if (key.Path.empty() || !reg.OpenKey(key.Path, true)) {
    std::cerr << "xreg: cannot create key " << key.Full() << '\n';
    return 1;
  }
  reg.WriteValue(args[3], v);
  return 0;
}

int Delete(const KeyRef& key, const std::vector<std::string>& args) {
  TNxRegistry reg;
  reg.SetRootKey(key.Root);
  // With NAME only that value is deleted; without it the whole key is deleted.
  if (args.size() == 4) {
    if (!reg.OpenKey(key.Path, false) || !reg.DeleteValue(args[3])) {
      std::cerr << "xreg: value \"" << args[3] << "\" not found in " << key.Full() << '\n';
      return 1;
    }
    return 0;
  }
  if (!reg.DeleteKey(key.Path)) {
    std::cerr << "xreg: key " << key.Full() << " not found\n";
    return 1;
  }
  return 0;
}

// args is the program, "export" and an optional KEY. With no KEY, all four roots are exported.
int Export(const std::vector<std::string>& args) {
  std::vector<KeyRef> keys;
  if (args.size() == 3) {
    KeyRef key;
    if (!ParseKey(args[2], key)) return BadCommandLine("unknown root in \"" + args[2] + "\"");
    TNxRegistry probe(KEY_READ);
    probe.SetRootKey(key.Root);
    // A bare root is not probed; if it is empty, the export is just the header.
    if (!key.Path.empty() && !probe.KeyExists(key.Path)) {
      std::cerr << "xreg: key " << key.Full() << " not found\n";
      return 1;
    }
    keys.push_back(key);
  } else {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS})
      keys.push_back(KeyRef{root, ""});
  }
  // Output is collected first and written only at the end, so a platform error thrown during the
  // walk, which main catches, leaves nothing partial on stdout.
  std::ostringstream out;
  out << "Windows Registry Editor Version 5.00\n\n";
  for (const auto& key : keys) {
    TNxRegistry reg(KEY_READ);
    reg.SetRootKey(key.Root);
    if (key.Path.empty()) {
      // The root itself holds no values; export its top-level keys.
      if (!reg.OpenKeyReadOnly("")) continue;
      for (const auto& sub : reg.GetKeyNames())
        ExportKey(reg, KeyRef{key.Root, sub}, out);
    } else {
      ExportKey(reg, key, out);
    }
  }
  std::cout << out.str();
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  // Unlike xpack, args keeps the program name: the command is args[1] and the key args[2].
  const std::vector<std::string> args(argv, argv + argc);
  if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (args.size() == 2 && args[1] == "--version") {
    std::cout << "xreg " << VELMORA_VERSION << '\n';
    return 0;
  }
  if (args.size() < 2) return BadCommandLine("missing command");
  const std::string& cmd = args[1];
  try {
    if (cmd == "export") {
      if (args.size() > 3) return BadCommandLine("export takes at most one key");
      return Export(args);
    }
    KeyRef key;
    if (args.size() < 3) return BadCommandLine("missing key");
    if (!ParseKey(args[2], key)) return BadCommandLine("unknown root in \"" + args[2] + "\"");
    // query and delete take KEY with an optional NAME (3 or 4 arguments); set needs exactly 6.
    if (cmd == "query" && args.size() <= 4) return Query(key, args);
    if (cmd == "delete" && args.size() <= 4) return Delete(key, args);
    if (cmd == "set" && args.size() == 6) return Set(key, args);
    return BadCommandLine("wrong arguments for \"" + cmd + "\"");
  } catch (const ENxPlatformError& e) {
    std::cerr << "xreg: " << e.what() << '\n';
    return 1;
  }
}
