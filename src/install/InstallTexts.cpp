/*
 * Maps language keys to fixed English texts and fills their "%s" places with arguments.
 * InstallText looks the key up in a static table built on the first call. InstallFormat walks the
 * looked-up text one character at a time.
 */
#include "install/InstallTexts.h"

#include <map>

namespace velmora {

std::string InstallText(TXLgKey key) {
  static const std::map<TXLgKey, const char*> texts = {
      {kLgButtonRename, "Rename"},
      {kLgMessageCaption, "Setup"},
      {kLgErrorCaption, "Error"},
      {kLgClosingApplication, "Closing"},
      {kLgCloseApplicationQuestion,
       "%s is running. Please close it, then click OK to continue, or click Cancel to stop the "
       "installation."},
      {kLgFolderError, "The folder %s could not be created."},
      {kLgFileError, "The file %s could not be written."},
      {kLgItemError, "Setup could not complete this step: %s"},
      {kLgInstallAborted, "The installation has been stopped."},
      {kLgUndoLogNotSaved,
       "The uninstall log %s could not be saved. The installation goes on, but the program "
       "cannot be removed automatically later."},
      {kLgExistingFile, "The file %s already exists (version %s, modified %s). "},
      {kLgNewFile,
       "Do you want to replace it with the file being installed (version %s, "
       "modified %s)?"},
      {kLgRenamePrompt, "New file name:"},
  };
  const auto it = texts.find(key);
  // An unknown key gives an empty text, so InstallFormat then returns an empty string as well.
  return it == texts.end() ? std::string() : std::string(it->second);
}

std::string InstallFormat(TXLgKey key, std::initializer_list<std::string_view> args) {
  const std::string pattern = InstallText(key);
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
      // A "%s" with no argument left is dropped, and surplus arguments are ignored. For example,
      // kLgFolderError with {"/opt/app"} gives "The folder /opt/app could not be created."
      if (next != args.end()) out.append(*next++);
      ++i;
    } else if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      // A lone "%" not followed by "s" or "%", including one at the very end, is copied as it is.
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace velmora
