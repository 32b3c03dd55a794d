#pragma once

#include <array>
#include <cstdint>

namespace velmora {

// Keys of the installer's language table. Every user-visible text is looked
// up by one of these (LgText); docs/language-keys.md gives each key's role and
// where it is shown. Texts marked "%s" are patterns for LgFormat.
using TXLgKey = uint32_t;

// Reserved keys: the table's own language identifier (decimal), its ISO 639
// code and the language's own name.
inline constexpr TXLgKey kLgTableLgID = 0x00000001;
inline constexpr TXLgKey kLgTableIsoCode = 0x00000002;
inline constexpr TXLgKey kLgTableLanguageName = 0x00000003;

// Buttons of the command panels and the wizard.
inline constexpr TXLgKey kLgButtonOK = 0x81004792;
inline constexpr TXLgKey kLgButtonCancel = 0x8100BEF5;
inline constexpr TXLgKey kLgButtonClose = 0x8100CAD2;
inline constexpr TXLgKey kLgButtonYes = 0x8100AF97;
inline constexpr TXLgKey kLgButtonNo = 0x8100B6D6;
inline constexpr TXLgKey kLgButtonOverwrite = 0x81004795;
inline constexpr TXLgKey kLgButtonRename = 0x8100B3C2;  // also the rename input box's title
inline constexpr TXLgKey kLgButtonStop = 0x81005034;
inline constexpr TXLgKey kLgButtonContinue = 0x81002A49;
inline constexpr TXLgKey kLgButtonResume = 0x81004F0D;
inline constexpr TXLgKey kLgButtonExitSetup = 0x81009C03;  // also the leave-setup caption
inline constexpr TXLgKey kLgButtonNext = 0x81002000;       // shown with " >" after it
inline constexpr TXLgKey kLgButtonBack = 0x8100257F;       // shown with "< " before it
inline constexpr TXLgKey kLgWelcomeNext = 0x81005E3F;
inline constexpr TXLgKey kLgWelcomeCancel = 0x81008C1F;
inline constexpr TXLgKey kLgButtonInstall = 0x81004B54;  // also the start page's title
inline constexpr TXLgKey kLgButtonFinish = 0x810048F4;

// Main window and message dialogs.
inline constexpr TXLgKey kLgModeTypical = 0x8200E98E;
inline constexpr TXLgKey kLgModeAdvanced = 0x8200A8E0;
inline constexpr TXLgKey kLgMessageCaption = 0x8200B1F5;
inline constexpr TXLgKey kLgErrorCaption = 0x810012DE;

// Questions of the page states.
inline constexpr TXLgKey kLgDownloadCancelQuestion = 0x8600E1E1;
inline constexpr TXLgKey kLgLeaveSetupQuestion = 0x86005AAC;

// Pages.
inline constexpr TXLgKey kLgComponentsTitle = 0x81007B2A;
inline constexpr TXLgKey kLgRequiredMarker = 0x8300C078;
inline constexpr TXLgKey kLgFolderTitle = 0x8100EDA9;
inline constexpr TXLgKey kLgFolderInstall = 0x820079CF;    // %s: the product
inline constexpr TXLgKey kLgFolderUpdate = 0x8200831B;     // %s: the product
inline constexpr TXLgKey kLgFolderReinstall = 0x82008176;  // %s: the product
inline constexpr TXLgKey kLgIconsTitle = 0x810060B5;
inline constexpr TXLgKey kLgIconsIntro = 0x8200ED51;
inline constexpr TXLgKey kLgIconsHint = 0x8200606E;
inline constexpr TXLgKey kLgStartMenuFolder = 0x8100BC9B;
inline constexpr TXLgKey kLgExistingFolders = 0x810003AB;
inline constexpr TXLgKey kLgDesktopShortcut = 0x820096FF;
inline constexpr TXLgKey kLgStartChangeHint = 0x8200043D;
inline constexpr TXLgKey kLgStartInstallHint = 0x8200AC64;
inline constexpr TXLgKey kLgCurrentSettings = 0x8100BABA;
inline constexpr TXLgKey kLgSummaryFolder = 0x810011F7;
inline constexpr TXLgKey kLgSummaryComponents = 0x8100524A;
inline constexpr TXLgKey kLgInstallingHeader = 0x8100503A;  // shown with "..." after it
inline constexpr TXLgKey kLgInstallProgress = 0x8100A12A;   // shown with "..." after it
inline constexpr TXLgKey kLgInstallSucceeded = 0x810036AA;
inline constexpr TXLgKey kLgFinishTitle = 0x8100F5CA;
inline constexpr TXLgKey kLgFolderNotAbsolute = 0x86004A1B;

// Download page.
inline constexpr TXLgKey kLgDownloadTitle = 0x8100F64E;      // shown with "..." after it
inline constexpr TXLgKey kLgPreparingPackages = 0x8100C192;  // shown with "..." after it
inline constexpr TXLgKey kLgDownloadFailed = 0x86006DC8;

// Install run and item actions.
inline constexpr TXLgKey kLgClosingApplication = 0x8100C174;        // followed by " " and the title
inline constexpr TXLgKey kLgCloseApplicationQuestion = 0x86007C39;  // %s: the application
inline constexpr TXLgKey kLgFolderError = 0x86008B5A;               // %s: the folder
inline constexpr TXLgKey kLgFileError = 0x86002EE5;                 // %s: the file
inline constexpr TXLgKey kLgItemError = 0x8600BD8B;                 // %s: the item's text
inline constexpr TXLgKey kLgInstallAborted = 0x820099CF;
inline constexpr TXLgKey kLgUndoLogNotSaved = 0x86003175;  // %s: the log file
// %s: the existing file, its version, its time; ends with a space so that the
// new-file text can follow directly.
inline constexpr TXLgKey kLgExistingFile = 0x8600E411;
inline constexpr TXLgKey kLgNewFile = 0x8600D11F;  // %s: the new version, its time
inline constexpr TXLgKey kLgRenamePrompt = 0x8100B981;

// Uninstall registration and the uninstaller.
inline constexpr TXLgKey kLgInstallFolderLabel = 0x8100699E;
inline constexpr TXLgKey kLgUninstallCaption = 0x8100121E;
inline constexpr TXLgKey kLgUninstallComplete = 0x8100A2A9;
inline constexpr TXLgKey kLgUninstallQuestion = 0x86003E97;    // %s: the product
inline constexpr TXLgKey kLgUninstallIncomplete = 0x8600DE2A;  // %s: the product

// Every key a complete table holds, the reserved ones first.
inline constexpr std::array<TXLgKey, 66> kAllLgKeys = {
    kLgTableLgID,
    kLgTableIsoCode,
    kLgTableLanguageName,
    kLgButtonOK,
    kLgButtonCancel,
    kLgButtonClose,
    kLgButtonYes,
    kLgButtonNo,
    kLgButtonOverwrite,
    kLgButtonRename,
    kLgButtonStop,
    kLgButtonContinue,
    kLgButtonResume,
    kLgButtonExitSetup,
    kLgButtonNext,
    kLgButtonBack,
    kLgWelcomeNext,
    kLgWelcomeCancel,
    kLgButtonInstall,
    kLgButtonFinish,
    kLgModeTypical,
    kLgModeAdvanced,
    kLgMessageCaption,
    kLgErrorCaption,
    kLgDownloadCancelQuestion,
    kLgLeaveSetupQuestion,
    kLgComponentsTitle,
    kLgRequiredMarker,
    kLgFolderTitle,
    kLgFolderInstall,
    kLgFolderUpdate,
    kLgFolderReinstall,
    kLgIconsTitle,
    kLgIconsIntro,
    kLgIconsHint,
    kLgStartMenuFolder,
    kLgExistingFolders,
    kLgDesktopShortcut,
    kLgStartChangeHint,
    kLgStartInstallHint,
    kLgCurrentSettings,
    kLgSummaryFolder,
    kLgSummaryComponents,
    kLgInstallingHeader,
    kLgInstallProgress,
    kLgInstallSucceeded,
    kLgFinishTitle,
    kLgFolderNotAbsolute,
    kLgDownloadTitle,
    kLgPreparingPackages,
    kLgDownloadFailed,
    kLgClosingApplication,
    kLgCloseApplicationQuestion,
    kLgFolderError,
    kLgFileError,
    kLgItemError,
    kLgInstallAborted,
    kLgUndoLogNotSaved,
    kLgExistingFile,
    kLgNewFile,
    kLgRenamePrompt,
    kLgInstallFolderLabel,
    kLgUninstallCaption,
    kLgUninstallComplete,
    kLgUninstallQuestion,
    kLgUninstallIncomplete,
};

}  // namespace velmora
