// build and dump: install packages and undo logs.
#include <openssl/evp.h>

#include <pugixml.hpp>

#include <charconv>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "Commands.h"
#include "core/ErrorState.h"
#include "install/PackageBuilder.h"
#include "install/PackageFiler.h"
#include "store/ObjectText.h"
#include "store/XStream.h"

namespace velmora::xpack {
namespace {

constexpr std::string_view kBuildUsage =
    "build MANIFEST -o OUT [--threads N] [--source-dir DIR]...";
constexpr std::string_view kDumpUsage = "dump FILE";

int Usage(std::string_view command, std::string_view usage, const std::string& why) {
  PrintError(std::string(command) + ": " + why + " (usage: xpack " + std::string(usage) + ")");
  return kExitUsage;
}

// The SHA-256 of a file as lower-case hexadecimal; throws naming the file.
std::string Sha256Of(const std::string& file) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
  TFileStream in(file, TFileMode::fmOpenRead);
  std::vector<unsigned char> piece(1 << 20);
  for (int64_t n; (n = in.Read(piece.data(), static_cast<int64_t>(piece.size()))) > 0;)
    EVP_DigestUpdate(ctx.get(), piece.data(), static_cast<size_t>(n));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  std::ostringstream hex;
  for (unsigned int i = 0; i < length; ++i)
    hex << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(digest[i]);
  return hex.str();
}

// One stderr line per tenth of the bytes.
class TXTenths {
 public:
  explicit TXTenths(std::string what) : what_(std::move(what)) {}
  void Report(int64_t done, int64_t total) {
    const int tenth = total > 0 ? static_cast<int>(done * 10 / total) : 10;
    if (tenth <= last_) return;
    last_ = tenth;
    std::cerr << "xpack: " << what_ << ' ' << tenth * 10 << "% (" << done / (1024 * 1024) << " of "
              << total / (1024 * 1024) << " MiB)\n";
  }

 private:
  std::string what_;
  int last_ = -1;
};

int Build(const std::vector<std::string>& args) {
  std::string manifestFile, out;
  std::vector<std::string> sourceDirs;
  TXBuildOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--threads" || a == "--source-dir") {
      if (i + 1 == args.size()) return Usage("build", kBuildUsage, a + " needs a value");
      const std::string& value = args[++i];
      if (a == "-o") {
        out = value;
      } else if (a == "--source-dir") {
        sourceDirs.push_back(value);
      } else {
        unsigned n = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (ec != std::errc() || end != value.data() + value.size() || n == 0 || n > 256)
          return Usage("build", kBuildUsage, "--threads '" + value + "' is not 1 to 256");
        options.Threads = n;
      }
    } else if (a.starts_with("-") || !manifestFile.empty()) {
      return Usage("build", kBuildUsage, "unexpected argument '" + a + "'");
    } else {
      manifestFile = a;
    }
  }
  if (manifestFile.empty()) return Usage("build", kBuildUsage, "no manifest given");
  if (out.empty()) return Usage("build", kBuildUsage, "no output file given (-o)");

  RegisterPackageClasses();
  TXTenths tenths("build: " + out);
  options.Progress = [&](int64_t done, int64_t total) { tenths.Report(done, total); };
  try {
    TXPackageManifest manifest = ReadPackageManifest(manifestFile, sourceDirs);
    BuildPackage(manifest, out, options);
    int64_t bytes = 0;
    for (const TXPackageSource& s : manifest.Sources)
      bytes += s.Item->Data().Size;
    std::cout << out << ": " << manifest.Script->Items().Count() << " items, "
              << manifest.Sources.size() << " files, " << bytes << " bytes\n"
              << Sha256Of(out) << '\n';
  } catch (const std::exception& e) {
    PrintError(std::string("build: ") + e.what());
    return kExitFailed;
  }
  return kExitOk;
}

// An object text payload as an indented document; the payload itself when
// it does not parse.
std::string Indented(const std::string& payload) {
  pugi::xml_document doc;
  if (!doc.load_string(payload.c_str())) return payload + "\n";
  std::ostringstream text;
  doc.save(text, "  ", pugi::format_indent, pugi::encoding_utf8);
  return text.str();
}

int Dump(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("dump", kDumpUsage, "one file expected");
  const std::string& file = args[0];
  TXQStream c;
  if (!c.OpenFile(ofRead, file)) {
    PrintError(file + ": error " + std::to_string(LastErrorCode()) + " (" + LastErrorText() + ")");
    return kExitFailed;
  }
  const TXStreamGroup* group = c.FindGroup("Data");
  if (!group || group->Blocks.empty()) {
    PrintError(file + ": no group \"Data\": not an install package or undo log");
    return kExitFailed;
  }
  const auto blocks = static_cast<int32_t>(group->Blocks.size());
  for (int32_t b = 0; b < blocks; ++b) {
    const TXHeaderBlock& block = *group->Blocks[static_cast<size_t>(b)];
    const int32_t objectRecord = b == 0 ? 0 : 1;
    const int32_t dataRecord = b == 0 ? 2 : 3;
    std::string text;
    if (!c.ReadGroupRecordText("Data", b, false, nullptr, objectRecord, text)) {
      PrintError(file + ": block " + std::to_string(b) + ": error " +
                 std::to_string(LastErrorCode()) + " (" + LastErrorText() + ")");
      return kExitFailed;
    }
    std::cout << "<!-- " << (b == 0 ? std::string("root") : "item " + std::to_string(b)) << ": "
              << PayloadClassName(text);
    if (block.Count() > dataRecord) {
      std::cout << (b == 0 ? ", top image " : ", data ")
                << block.Records[static_cast<size_t>(dataRecord)].StoredSize << " bytes stored";
    }
    std::cout << " -->\n" << Indented(text);
  }
  if (!c.EndSeen()) std::cout << "<!-- no end chunk: the file ends early -->\n";
  return kExitOk;
}

}  // namespace

std::vector<Command> PackageCommands() {
  return {
      {"build", kBuildUsage, Build},
      {"dump", kDumpUsage, Dump},
  };
}

}  // namespace velmora::xpack
