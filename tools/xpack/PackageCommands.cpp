// build and dump: install packages and undo logs.
#include <openssl/evp.h>

#include <pugixml.hpp>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "Commands.h"
#include "core/ErrorState.h"
#include "core/Text.h"
#include "install/Execution.h"
#include "install/InstallContext.h"
#include "install/PackageBuilder.h"
#include "install/PackageFiler.h"
#include "install/PackageReader.h"
#include "install/UndoLog.h"
#include "lang/EmbeddedLanguages.h"
#include "platform/Files.h"
#include "platform/PathMacros.h"
#include "store/ObjectText.h"
#include "store/XStream.h"

namespace velmora::xpack {
namespace {

constexpr std::string_view kBuildUsage =
    "build MANIFEST -o OUT [--threads N] [--source-dir DIR]...";
constexpr std::string_view kDumpUsage = "dump FILE";
constexpr std::string_view kInstallUsage =
    "install PACKAGE [--dir DIR] [--components 0,2] [--lg N] [--log FILE]";
// This exit code belongs to install alone: a running copy was left open, so nothing was installed.
// It is kept apart from the shared codes 0 to 2.
constexpr int kExitNotClosed = 4;

int Usage(std::string_view command, std::string_view usage, const std::string& why) {
  PrintError(std::string(command) + ": " + why + " (usage: xpack " + std::string(usage) + ")");
  return kExitUsage;
}

// The SHA-256 of a file as lower-case hexadecimal; throws naming the file.
std::string Sha256Of(const std::string& file) {
  // unique_ptr frees the context on every path, including the exceptions thrown below and by
  // TFileStream.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
  TFileStream in(file, TFileMode::fmOpenRead);
  // The file is read in 1 MiB pieces, and the loop ends once Read returns 0 or less.
  std::vector<unsigned char> piece(1 << 20);
  for (int64_t n; (n = in.Read(piece.data(), static_cast<int64_t>(piece.size()))) > 0;)
    EVP_DigestUpdate(ctx.get(), piece.data(), static_cast<size_t>(n));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // length is set to the digest size, 32 bytes for SHA-256, which gives 64 hex characters.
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
    // Maps progress to a tenth from 0 to 10: 35 of 100 gives 3. A total of 0 or less counts as
    // finished (10).
    const int tenth = total > 0 ? static_cast<int>(done * 10 / total) : 10;
    // Only a rise in the tenth prints a line, so repeated reports within one tenth print once;
    // last_ starts at -1 so that a first report at 0% still prints.
    if (tenth <= last_) return;
    last_ = tenth;
    std::cerr << "xpack: " << what_ << ' ' << tenth * 10 << "% (" << std::fixed
              << std::setprecision(1) << static_cast<double>(done) / (1024 * 1024) << " of "
              << static_cast<double>(total) / (1024 * 1024) << " MiB)\n";
  }

 private:
  std::string what_;
  int last_ = -1;
};

// Takes one positional manifest and a required -o. --source-dir may be repeated and is kept in
// order. --threads must be 1 to 256.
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
        // "0", "300", "4x" and "" are all rejected here.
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
  // The lambda holds tenths by reference, and tenths lives until Build returns.
  options.Progress = [&](int64_t done, int64_t total) { tenths.Report(done, total); };
  try {
    TXPackageManifest manifest = ReadPackageManifest(manifestFile, sourceDirs);
    BuildPackage(manifest, out, options);
    // The byte total adds up the sizes of the manifest's source items; it is not the size of the
    // output, which is hashed below.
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
  // When the payload does not parse, it is returned as it is with a newline added.
  if (!doc.load_string(payload.c_str())) return payload + "\n";
  std::ostringstream text;
  // The declaration is written by hand, and format_no_declaration keeps pugixml from writing a
  // second one.
  text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  doc.save(text, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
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
  // Dump needs a group named "Data". Its block 0 is printed as the root and each later block as an
  // item.
  const TXStreamGroup* group = c.FindGroup("Data");
  if (!group || group->Blocks.empty()) {
    PrintError(file + ": no group \"Data\": not an install package or undo log");
    return kExitFailed;
  }
  const auto blocks = static_cast<int32_t>(group->Blocks.size());
  for (int32_t b = 0; b < blocks; ++b) {
    const TXHeaderBlock& block = *group->Blocks[static_cast<size_t>(b)];
    // The record layout differs by block: block 0 has its object text in record 0 and its top
    // image in record 2, while later blocks use records 1 and 3.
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
    // The stored size of the data record is printed only when the block has that many records.
    if (block.Count() > dataRecord) {
      std::cout << (b == 0 ? ", top image " : ", data ")
                << block.Records[static_cast<size_t>(dataRecord)].StoredSize << " bytes stored";
    }
    std::cout << " -->\n" << Indented(text);
  }
  // A missing end chunk is noted as a comment in the output, and the exit is still 0 after
  // everything read so far.
  if (!c.EndSeen()) std::cout << "<!-- no end chunk: the file ends early -->\n";
  return kExitOk;
}

// Same as a whole unsigned decimal parse but with an upper bound: Number("70000", 0xFFFF) and
// Number("256", 255) give nullopt.
std::optional<uint32_t> Number(const std::string& text, uint32_t max) {
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// Adds '/' unless the folder is empty or already ends in '/' or '\\': "C:/App" becomes "C:/App/",
// and "" stays "".
std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

// Installs a package as the installer's Typical mode does, without service or
// window: the folder, group, desktop shortcut and components the wizard would
// take, questions answered with their safe defaults, undo logs and the
// uninstall registration written.
int Install(const std::vector<std::string>& args) {
  std::string package, dir, runLog;
  std::optional<std::vector<uint32_t>> components;
  // The default language number is the same one used as the fallback when the install language has
  // no built-in table.
  uint32_t lgid = 9;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--dir" || a == "--components" || a == "--lg" || a == "--log") {
      if (i + 1 == args.size()) return Usage("install", kInstallUsage, a + " needs a value");
      const std::string& value = args[++i];
      if (a == "--dir") {
        dir = value;
      } else if (a == "--log") {
        runLog = value;
      } else if (a == "--lg") {
        const auto n = Number(value, 0xFFFF);
        if (!n || *n == 0)
          return Usage("install", kInstallUsage, "--lg '" + value + "' is not a language number");
        lgid = *n;
      } else {
        // emplace starts a new, empty list, so a repeated --components replaces the earlier one,
        // and an empty value leaves only component 0 selected.
        components.emplace();
        for (std::string_view rest = value; !rest.empty();) {
          const size_t comma = rest.find(',');
          // Each piece is trimmed, so "0, 2" gives 0 and 2. An empty inner piece, as in "0,,2",
          // fails; a trailing comma, as in "0,", ends the loop and is accepted.
          const auto n = Number(std::string(Trim(rest.substr(0, comma))), 255);
          if (!n)
            return Usage("install", kInstallUsage,
                         "--components '" + value + "' is not a list of numbers 0 to 255");
          components->push_back(*n);
          rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
      }
    } else if (a.starts_with("-") || !package.empty()) {
      return Usage("install", kInstallUsage, "unexpected argument '" + a + "'");
    } else {
      package = a;
    }
  }
  if (package.empty()) return Usage("install", kInstallUsage, "no package given");

  RegisterPackageClasses();
  RegisterPathExpanders();
  UseUndoLogs();
  // Messages and the uninstall entry's texts in the install language when a
  // table is built in for it, else in English.
  if (!UseEmbeddedLanguage(lgid)) UseEmbeddedLanguage(9);
  ResetInstallContext();
  TXInstallContext& context = InstallContext();
  // Set after ResetInstallContext so that the reset comes first.
  context.InstallLgID = lgid;

  auto script = New<TXInstall>();
  if (!OpenInstallPackage(package, *script)) {
    PrintError("install: " + package + ": error " + std::to_string(LastErrorCode()) + " (" +
               LastErrorText() + ")");
    return kExitFailed;
  }
  // Folder priority is --dir, then the context's ReinstallFolder as read after FindOldVersions,
  // then the script's DefaultFolderName with its macros expanded.
  script->FindOldVersions();
  if (!dir.empty()) {
    std::error_code ec;
    // The error_code overload does not throw; on failure it returns an empty path, which leads to
    // the "names no installation folder" error below.
    context.InstallFolder = WithSeparator(std::filesystem::absolute(NativePath(dir), ec).string());
  } else if (!context.ReinstallFolder.empty()) {
    context.InstallFolder = WithSeparator(NativePath(context.ReinstallFolder));
  } else {
    context.InstallFolder = WithSeparator(NativePath(ExpandPath(script->DefaultFolderName)));
  }
  // A folder made only of whitespace also counts as none.
  if (Trim(context.InstallFolder).empty()) {
    PrintError("install: " + package + " names no installation folder; give one with --dir");
    return kExitFailed;
  }
  context.InstallGroup = script->DefaultGroupName;
  context.CreateDesktopShortcut = script->optShowCreateDesktopShortcut;
  // Component 0 is always selected. With --components only the listed indexes are added; without
  // it, each component item whose language is 0 or the install language is added.
  context.SelectedComponents.reset();
  context.SelectedComponents.set(0);
  if (components) {
    for (uint32_t c : *components)
      context.SelectedComponents.set(c);
  } else {
    for (TXUICustomItem* item : script->Components()) {
      const auto* component = dynamic_cast<TXUIComponentItem*>(item);
      if (component && (component->GetLgID() == 0 || component->GetLgID() == lgid))
        context.SelectedComponents.set(component->Idx);
    }
  }

  // Asked once more by the run itself; on a copy here, since asking expands
  // the entries' macros before the run has set the undo folder.
  auto apps = New<TXUIAppCollection>();
  apps->Assign(&script->AppItems());
  // Nothing has been installed at this point, so the run stops with kExitNotClosed.
  if (!CloseRunningApps(*apps, {}, nullptr)) {
    PrintError("install: a running copy of the product was not closed; nothing was installed");
    return kExitNotClosed;
  }
  TXRunOptions run;
  run.LogFile = runLog;
  int lastTenth = -1;
  // One line per tenth: the percents 5, 9 and 12 print at 5 and at 12. Because lastTenth starts at
  // -1, 0% prints too.
  run.Progress = [&](TObject*, int32_t, int32_t, int32_t percent, const std::string& text) {
    if (percent / 10 <= lastTenth) return;
    lastTenth = percent / 10;
    std::cerr << "xpack: install: " << percent << "% " << text << '\n';
  };
  if (!RunInstall(*script, run)) {
    // When --log was given, the message points to that log.
    PrintError("install: " + package + " was not installed (an item failed and stopped it" +
               std::string(runLog.empty() ? ")" : "; see " + runLog + ")"));
    return kExitFailed;
  }
  std::cout << package << ": installed into " << context.InstallFolder << '\n';
  // Undo log paths are expanded after the run, once the run has set the folders they refer to.
  for (int32_t a = 0; a < script->AppItems().Count(); ++a) {
    const TXUIAppItem& app = *script->AppItems().Items(a);
    if (app.optSaveLog) std::cout << "undo log: " << ExpandPath(app.UILog) << '\n';
  }
  return kExitOk;
}

}  // namespace

std::vector<Command> PackageCommands() {
  return {
      {"build", kBuildUsage, Build},
      {"dump", kDumpUsage, Dump},
      {"install", kInstallUsage, Install},
  };
}

}  // namespace velmora::xpack
