// velmora-uninstall: the product's uninstaller. The uninstall entry starts it
// with the undo log of one installation: velmora-uninstall /file:"LOG". It
// cleans the Run key and undoes the log from its last record to its first;
// the log's uninstall entry and its own deletion record go last, and only
// when everything else was undone. With a display it asks and shows its
// progress in a window; without one, on the console.
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/ErrorState.h"
#include "core/Text.h"
#include "install/Execution.h"
#include "install/InstallContext.h"
#include "install/PackageFiler.h"
#include "install/UndoLog.h"
#include "lang/EmbeddedLanguages.h"
#include "lang/LgKeys.h"
#include "lang/LgTable.h"
#include "ui/QtDialogs.h"
#include "ui/QtMainLoop.h"
#include "ui/Style.h"
#include "ui/UninstallWindow.h"

using namespace velmora;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitIncomplete = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: velmora-uninstall /file:\"LOG\" [--silent] [--log FILE]\n"
    "  /file:LOG    the undo log of the installation to remove (the uninstall entry names it)\n"
    "  --silent     no questions; exit 0 when every record was undone, 1 otherwise\n"
    "  --log FILE   write the run's log there\n";

struct Options {
  std::string Log;
  bool Silent = false;
  std::string RunLog;
};

int Usage(const std::string& why) {
  std::cerr << "velmora-uninstall: " << why << '\n' << kUsage;
  return kExitUsage;
}

std::string Unquoted(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  return text;
}

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// What a run with a window needs: Qt, its main loop and dialog service, and the
// uninstaller's window, made once the undo log has been read.
struct Window {
  Window(int& argc, char** argv, const std::string& product)
      : App(argc, argv), Loop(), View(product) {
    ApplyInstallerStyle(App);
    Dialogs.SetParent(&View);
    SetDialogService(&Dialogs);
  }
  ~Window() { SetDialogService(nullptr); }

  QApplication App;
  TXQtMainLoop Loop;
  TXQtDialogs Dialogs;
  TXUninstallWindow View;
};

// Asks on the console; only "y" or "yes" confirms.
bool Confirm(const std::string& question) {
  std::cout << question << " [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  const std::string a = LowerCase(Trim(answer));
  return a == "y" || a == "yes";
}

// The undo folder that held the log goes when the log was its last file,
// and "Uninstall Information" above it the same way; no other folder.
void RemoveEmptyLogFolders(const std::string& log) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(log, ec))) return;
  const auto isInformation = [](const fs::path& p) {
    return SameText(p.filename().string(), "Uninstall Information");
  };
  fs::path folder = fs::path(log).parent_path();
  if (!isInformation(folder) && !isInformation(folder.parent_path())) return;
  for (int level = 0; level < 2; ++level) {
    if (!fs::is_directory(folder, ec) || !fs::is_empty(folder, ec)) return;
    fs::remove(folder, ec);
    if (isInformation(folder)) return;
    folder = folder.parent_path();
  }
}

// After an incomplete uninstall the log keeps only the records that are
// left (the undone ones are gone from it), so a second run retries just
// those; the uninstall entry still starts it.
void KeepForRetry(const std::string& file, TXUndo& left) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return;
  if (!SaveUndoLogFile(file, left)) {
    std::cerr << "velmora-uninstall: the undo log " << file << " could not be updated (error "
              << LastErrorCode() << "); it is kept as it was\n";
  }
  std::cerr << "velmora-uninstall: the undo log " << file
            << " is kept: run velmora-uninstall /file:\"" << file
            << "\" again to remove the rest\n";
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return kExitOk;
    }
    if (a == "--version") {
      std::cout << "velmora-uninstall " << VELMORA_VERSION << '\n';
      return kExitOk;
    }
    if (a == "--silent" || SameText(a, "/silent")) {
      options.Silent = true;
    } else if (a == "--log") {
      if (i + 1 == args.size()) return Usage("--log needs a file");
      options.RunLog = args[++i];
    } else if (a.size() > 6 && SameText(a.substr(0, 6), "/file:")) {
      options.Log = Unquoted(a.substr(6));
    } else {
      return Usage("unexpected argument '" + a + "'");
    }
  }
  if (Trim(options.Log).empty()) return Usage("no undo log given (/file:\"LOG\")");

  RegisterPackageClasses();
  RegisterPathExpanders();
  UseUndoLogs();
  UseEmbeddedLanguage(9);

  auto log = New<TXUndo>();
  if (!LoadUndoLogFile(options.Log, *log)) {
    const std::string why = LastErrorText();
    const std::string text = "cannot read the undo log " + options.Log + ": error " +
                             std::to_string(LastErrorCode()) +
                             (why.empty() ? "" : " (" + why + ")");
    std::cerr << "velmora-uninstall: " << text << '\n';
    // Started from the desktop nobody reads the console.
    if (!options.Silent && HasDisplay()) {
      QApplication app(argc, argv);
      ApplyInstallerStyle(app);
      ShowNotice(nullptr, text, TXDialogIcon::Error, kLgButtonOK);
    }
    return kExitIncomplete;
  }
  if (log->GetLgID() != 9) UseEmbeddedLanguage(log->GetLgID());
  InstallContext().InstallLgID = log->GetLgID() ? log->GetLgID() : 9;
  std::string product = log->AppItems().Count() > 0 ? log->AppItems().First().Title : "";
  if (Trim(product).empty()) product = options.Log;

  std::unique_ptr<Window> window;
  if (!options.Silent && HasDisplay()) window = std::make_unique<Window>(argc, argv, product);
  const std::string question = LgFormat(kLgUninstallQuestion, {product});
  if (!options.Silent && !(window ? window->View.Confirm(question) : Confirm(question))) {
    std::cerr << "velmora-uninstall: " << product << " was not removed (not confirmed)\n";
    return kExitIncomplete;
  }

  TXRunOptions run;
  run.LogFile = options.RunLog;
  int lastTenth = -1;
  run.Progress = [&](TObject*, int32_t, int32_t, int32_t percent, const std::string& text) {
    if (percent / 10 <= lastTenth) return;
    lastTenth = percent / 10;
    std::cerr << "velmora-uninstall: " << percent << "% " << text << '\n';
  };
  bool complete = false;
  if (window) {
    complete = window->View.Run([&](const TXUninstallWindow::Progress& report) {
      const auto console = run.Progress;
      run.Progress = [&](TObject* item, int32_t step, int32_t count, int32_t percent,
                         const std::string& text) {
        report(percent, text);
        console(item, step, count, percent, text);
      };
      return RunUndo(*log, true, run);
    });
  } else {
    complete = RunUndo(*log, true, run);
  }
  RemoveEmptyLogFolders(options.Log);
  if (complete) {
    std::cout << LgText(kLgUninstallComplete) << '\n';
    if (window) window->View.Report(true, LgText(kLgUninstallComplete));
    return kExitOk;
  }
  std::cerr << "velmora-uninstall: " << LgFormat(kLgUninstallIncomplete, {product}) << '\n';
  if (window) window->View.Report(false, LgFormat(kLgUninstallIncomplete, {product}));
  for (int32_t i = 0; i < log->Items().Count(); ++i) {
    if (const TXUICustomItem* left = log->Items().Items(i))
      std::cerr << "velmora-uninstall: not undone: " << left->ClassName() << ' '
                << left->GetItemText() << '\n';
  }
  KeepForRetry(options.Log, *log);
  return kExitIncomplete;
}
