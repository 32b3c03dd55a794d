/*
 * Builds the install wizard's pages: welcome, components, folder, icons, start summary and finish.
 * Each page fills its controls in ProcessInitPageDataNotification from the engine's script and the
 * install context. The components, folder and icons pages write the user's choices back in
 * ProcessUpdatePageDataNotification, as SelectionNames, SelectedComponents, InstallFolder,
 * InstallGroup and CreateDesktopShortcut. The start page later reads those values to list the
 * current settings. Several labels are created with English text, which LanguageChanged replaces
 * from the language table; the folder page also checks its path in AllowNext and syncs its tree in
 * OnShow.
 */
#include "ui/InstallPages.h"

#include <QDir>
#include <QSignalBlocker>
#include <QTimer>

#include <filesystem>
#include <system_error>

#include "install/Dialogs.h"
#include "install/InstallContext.h"
#include "install/Items.h"
#include "lang/LgKeys.h"
#include "lang/LgTable.h"
#include "platform/PathMacros.h"
#include "ui/Style.h"
#include "wizard/InstallEvents.h"

namespace velmora {

// Each page's StaticClass builds one function-local static ClassInfo on its first call, from the
// class, its base and the class name turned into a string by #Class; every later call returns that
// same object.
#define VELMORA_FRAME_CLASS(Class, Base)                                     \
  const ClassInfo& Class::StaticClass() {                                    \
    static const ClassInfo info = DeclareClass<Class, Base>(#Class).Build(); \
    return info;                                                             \
  }

VELMORA_FRAME_CLASS(TXInstallWelcomeFrm, TXCustomInstallFrame)
VELMORA_FRAME_CLASS(TXInstallComponentsFrm, TXCustomInstallFrame)
VELMORA_FRAME_CLASS(TXInstallFolderFrm, TXCustomInstallFrame)
VELMORA_FRAME_CLASS(TXInstallIconsFrm, TXCustomInstallFrame)
VELMORA_FRAME_CLASS(TXInstallStartFrm, TXCustomInstallFrame)
VELMORA_FRAME_CLASS(TXInstallFinishFrm, TXCustomInstallFrame)

#undef VELMORA_FRAME_CLASS

namespace {

QString Text(const std::string& s) {
  return QString::fromStdString(s);
}
QString Lg(TXLgKey key) {
  return QString::fromStdString(LgText(key));
}

// Every label gets a height of 17 pixels; a caller that needs more room sets the geometry again.
QLabel* Label(QWidget* parent, int left, int top, int width, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(left, top, width, 17);
  return label;
}

// The folder page uses this to choose where the folder starts, which label text it shows and
// whether the default folder extension is appended.
bool UpdateOrAddOn(const TXInstall& script) {
  return script.optAppUpdate || script.optAppAddOn;
}

// Adds one '/' unless one is already there: "/opt" becomes "/opt/", "/opt/" is unchanged and ""
// becomes "/".
std::string WithSeparator(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace

// Welcome.

TXInstallWelcomeFrm::TXInstallWelcomeFrm(QWidget* owner, TXInstallWizardEngine* engine)
    : TXPictureFrame(owner, engine, false) {}

// The install is reset each time this page is initialized; the automatic Next is scheduled only
// when the engine's parameters hold "mode" or "lg".
void TXInstallWelcomeFrm::ProcessInitPageDataNotification(IXNotification&) {
  TXInstallWizardEngine* engine = Engine();
  if (!engine) return;
  engine->ResetInstall();
  const TNxParams& params = engine->Params();
  if (!params.HasParam("mode") && !params.HasParam("lg")) return;
  // After the current message, as if the user pressed Next; the options are
  // cleared first so that this happens once.
  QTimer::singleShot(0, this, [engine] {
    engine->Params().Clear();
    // With no observable, nothing is sent, but the parameters are still cleared.
    if (engine->ViewObservable)
      engine->ViewObservable->Send(Notification<TXActionNextAspect>(nullptr));
  });
}

// Components.

TXInstallComponentsFrm::TXInstallComponentsFrm(QWidget* owner, TXInstallWizardEngine* engine)
    : TXHeaderFrame(owner, engine), list_(new TXGroupCheckList(ContentPanel())) {
  list_->setGeometry(12, 16, 430, 274);
}

void TXInstallComponentsFrm::LanguageChanged() {
  MainTitle()->setText(Lg(kLgComponentsTitle));
}

// The list is rebuilt only when NeedsInit allows it. Each application item becomes a group, and
// its components are listed under it.
void TXInstallComponentsFrm::ProcessInitPageDataNotification(IXNotification&) {
  if (!NeedsInit()) return;
  TXInstall& script = Engine()->Script();
  const uint32_t lgid = InstallContext().InstallLgID;
  list_->ClearAll();
  for (int32_t i = 0; i < script.AppItems().Count(); ++i) {
    TXUIAppItem* entry = script.AppItems().Items(i);
    const std::string extension = entry->TitleExtension().GetText(lgid, true);
    std::string caption = entry->Title;
    // For example, title "Editor", extension "Pro" and a required entry give "Editor Pro (" +
    // required marker + ")".
    if (!extension.empty()) caption += " " + extension;
    if (entry->optRequired) caption += " (" + LgText(kLgRequiredMarker) + ")";
    list_->AddGroup(Text(caption), true, entry->optRequired, entry);
    // All components are scanned for each entry. Only those with the entry's AppIdx are kept, and
    // among them those whose LgID is 0 or equals the install language.
    for (TXUICustomItem* item : script.Components()) {
      auto* component = dynamic_cast<TXUIComponentItem*>(item);
      if (!component || component->AppIdx != entry->AppIdx) continue;
      if (component->LgID != 0 && component->LgID != lgid) continue;
      list_->AddItem(Text(component->Title), true, component->Required, component);
    }
  }
}

// Builds the selection from scratch on every update. Bit 0 is always set; each checked group sets
// its AppIdx bit, and each checked item of that group sets its Idx bit. For example, a checked
// group with AppIdx 1, a checked component with Idx 3 and an unchecked one with Idx 4 give bits
// {0, 1, 3}. Names are pushed group first, then its components.
void TXInstallComponentsFrm::ProcessUpdatePageDataNotification(IXNotification&) {
  TXInstallWizardEngine* engine = Engine();
  TXInstallContext& context = InstallContext();
  engine->SelectionNames.clear();
  context.SelectedComponents.reset();
  context.SelectedComponents.set(0);
  for (int g = 0; g < list_->GroupCount(); ++g) {
    if (!list_->GroupChecked(g)) continue;
    // The static casts hold because the init step stored exactly these item types as the group and
    // item data.
    auto* entry = static_cast<TXUIAppItem*>(list_->GroupData(g));
    context.SelectedComponents.set(entry->AppIdx);
    engine->SelectionNames.push_back(entry->Title);
    for (int i = 0; i < list_->ItemCount(g); ++i) {
      auto* component = static_cast<TXUIComponentItem*>(list_->ItemData(g, i));
      if (!list_->ItemChecked(g, i) || component->AppIdx != entry->AppIdx) continue;
      context.SelectedComponents.set(component->Idx);
      engine->SelectionNames.push_back(component->Title);
    }
  }
}

// Folder.

TXInstallFolderFrm::TXInstallFolderFrm(QWidget* owner, TXInstallWizardEngine* engine)
    : TXHeaderFrame(owner, engine) {
  auto* panel1 = new QWidget(ContentPanel());
  panel1->setGeometry(0, 0, 608, 66);
  // The "%s" text is only a placeholder; the init step always replaces it with formatted text from
  // the language table.
  label_ = Label(panel1, 12, 16, 589, "Setup will install %s in the following folder.");
  edit_ = new QLineEdit(panel1);
  edit_->setGeometry(12, 40, 589, 21);
  tree_ = new TXShellTreeView(ContentPanel());
  tree_->setGeometry(12, 72, 589, 230);
}

void TXInstallFolderFrm::LanguageChanged() {
  MainTitle()->setText(Lg(kLgFolderTitle));
}

void TXInstallFolderFrm::ProcessInitPageDataNotification(IXNotification&) {
  TXInstallWizardEngine* engine = Engine();
  if (!engine) return;
  const TXInstall& script = engine->Script();
  // Nothing is set when the script has no default folder name or NeedsInit refuses.
  if (script.DefaultFolderName.empty() || !NeedsInit()) return;
  // The tree's handler is removed here so that OnShow, which selects only while no handler is
  // attached, selects the new folder in the tree.
  tree_->DetachChangeHandler();
  const TXInstallContext& context = InstallContext();
  std::string folder;
  // A reinstall folder comes first. Otherwise an update or add-on starts at "/", and a plain
  // install uses the expanded default folder name.
  if (!context.ReinstallFolder.empty()) {
    folder = context.ReinstallFolder;
  } else if (UpdateOrAddOn(script)) {
    // The product to update may live anywhere: start from the top.
    folder = "/";
  } else {
    folder = ExpandPath(script.DefaultFolderName);
  }
  edit_->setText(Text(folder));
  // A plain install names the engine's title. An update or add-on names UpdateTitle, using the
  // reinstall text when a reinstall folder is known and the update text when it is not.
  if (!UpdateOrAddOn(script)) {
    label_->setText(Text(LgFormat(kLgFolderInstall, {engine->Title})));
  } else {
    label_->setText(
        Text(LgFormat(context.ReinstallFolder.empty() ? kLgFolderUpdate : kLgFolderReinstall,
                      {script.UpdateTitle})));
  }
}

// Runs the tree sync only while no handler is attached and the edit is not empty.
void TXInstallFolderFrm::OnShow() {
  if (!tree_->HasChangeHandler() && !edit_->text().isEmpty()) {
    // The typed folder, or the nearest folder above it that exists.
    std::filesystem::path path = edit_->text().toStdString();
    // Walks up until the tree accepts an existing directory. For example, "/opt/App/Sub", where
    // only "/opt" exists, tries "/opt/App/Sub", then "/opt/App", then "/opt". A relative path ends
    // when its parent becomes empty.
    while (!path.empty()) {
      std::error_code ec;
      if (std::filesystem::is_directory(path, ec) && tree_->SelectPath(path.string())) break;
      // The root's parent is the root itself, so without this check the loop would never end.
      if (path == path.parent_path()) break;
      path = path.parent_path();
    }
  }
  // The handler is attached only after the selection above, so selecting the typed folder cannot
  // run DestFolderTreeChange and overwrite the edit.
  tree_->SetChangeHandler([this] { DestFolderTreeChange(); });
}

void TXInstallFolderFrm::DestFolderTreeChange() {
  std::string folder = tree_->SelectedPath();
  const TXInstall& script = Engine()->Script();
  // For a plain install the script's folder extension is appended: a selected "/opt" with
  // extension "App" gives "/opt/App". An update or add-on keeps the selected folder as it is.
  if (!UpdateOrAddOn(script)) folder = WithSeparator(folder) + script.DefaultFolderExt;
  edit_->setText(Text(folder));
}

void TXInstallFolderFrm::ProcessUpdatePageDataNotification(IXNotification&) {
  // The folder is stored with a trailing '/', and the start page shows it that way.
  InstallContext().InstallFolder = WithSeparator(edit_->text().toStdString());
}

bool TXInstallFolderFrm::AllowNext() {
  const QString folder = edit_->text();
  // The untrimmed text is tested for being absolute, so " /opt" with a leading space is refused.
  if (!folder.trimmed().isEmpty() && QDir::isAbsolutePath(folder)) return true;
  TXMessageRequest request;
  request.Text = LgText(kLgFolderNotAbsolute);
  request.Icon = TXDialogIcon::Warning;
  // After the warning, the whole text is focused and selected so the user can type over it; Next
  // is refused.
  AskUser(request);
  edit_->setFocus();
  edit_->selectAll();
  return false;
}

// Icons.

TXInstallIconsFrm::TXInstallIconsFrm(QWidget* owner, TXInstallWizardEngine* engine)
    : TXHeaderFrame(owner, engine) {
  QWidget* content = ContentPanel();
  label1_ = Label(content, 12, 16, 589,
                  "Setup will add program icons to the Start Menu Folder listed below.");
  label2_ = Label(content, 12, 38, 589,
                  "You may type a new folder name, or select one from the existing folders list.");
  // Longer translations wrap onto two lines, centred on the edit beside them.
  label3_ = Label(content, 12, 64, 112, "Start Menu Folder");
  // The height is set to 30 pixels, replacing Label's 17, so that a wrapped label fits on two
  // lines.
  label3_->setGeometry(12, 64, 112, 30);
  label3_->setWordWrap(true);
  label3_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  edit_ = new QLineEdit(content);
  edit_->setGeometry(128, 68, 465, 21);
  label4_ = Label(content, 12, 97, 112, "Existing Folders");
  list_ = new QListWidget(content);
  list_->setGeometry(128, 96, 465, 157);
  list_->setSortingEnabled(true);
  shortcut_ = new QCheckBox(QStringLiteral("Create Desktop Shortcut"), content);
  shortcut_->setGeometry(128, 266, 345, 17);
  shortcut_->setChecked(true);
  label3_->setBuddy(edit_);
  label4_->setBuddy(list_);
  // Choosing an existing folder copies its name into the edit; a null current item, as when the
  // list is cleared, is ignored.
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (item) edit_->setText(item->text());
  });
}

void TXInstallIconsFrm::LanguageChanged() {
  MainTitle()->setText(Lg(kLgIconsTitle));
  label1_->setText(Lg(kLgIconsIntro));
  label2_->setText(Lg(kLgIconsHint));
  label3_->setText(Lg(kLgStartMenuFolder));
  label4_->setText(Lg(kLgExistingFolders));
  shortcut_->setText(Lg(kLgDesktopShortcut));
}

void TXInstallIconsFrm::ProcessInitPageDataNotification(IXNotification&) {
  TXInstallWizardEngine* engine = Engine();
  if (!engine) return;
  const TXInstall& script = engine->Script();
  // Nothing is set when the script has no default group name or NeedsInit refuses.
  if (script.DefaultGroupName.empty() || !NeedsInit()) return;
  {
    // Blocking the list's signals stops clear and addItems from changing the current item, which
    // would rewrite the edit.
    QSignalBlocker block(list_);
    list_->clear();
    // The list holds the subfolders of the programs folder, sorted by name; if that path is empty,
    // the list stays empty.
    const std::string programs = SpecialFolderPath(CSIDL_PROGRAMS);
    if (!programs.empty()) {
      const QDir folder(Text(programs));
      list_->addItems(folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));
    }
  }
  shortcut_->setVisible(script.optShowCreateDesktopShortcut);
  // The edit is set after the list is filled, so the script's default group is what shows.
  edit_->setText(Text(ExpandPath(script.DefaultGroupName)));
}

void TXInstallIconsFrm::ProcessUpdatePageDataNotification(IXNotification&) {
  TXInstallContext& context = InstallContext();
  context.InstallGroup = edit_->text().toStdString();
  // The checkbox state is saved even while the box is hidden; the start page lists the shortcut
  // only when the script option is also on.
  context.CreateDesktopShortcut = shortcut_->isChecked();
}

// Start.

TXInstallStartFrm::TXInstallStartFrm(QWidget* owner, TXInstallWizardEngine* engine)
    : TXHeaderFrame(owner, engine) {
  QWidget* content = ContentPanel();
  label9_ = Label(content, 12, 16, 589, "If you want to change any settings click Back.");
  label5_ =
      Label(content, 12, 38, 589, "If you are satisfied, click Install to begin copying files.");
  label10_ = Label(content, 12, 60, 589, "Current Settings:");
  settings_ = new TXRichEdit(content);
  settings_->setGeometry(4, 84, 597, 218);
  QPalette pal = settings_->palette();
  // The settings box takes the button colour as its background, matching the window around it.
  pal.setColor(QPalette::Base, palette().color(QPalette::Button));
  settings_->setPalette(pal);
}

void TXInstallStartFrm::LanguageChanged() {
  MainTitle()->setText(Lg(kLgButtonInstall));
  label9_->setText(Lg(kLgStartChangeHint));
  label5_->setText(Lg(kLgStartInstallHint));
  label10_->setText(Lg(kLgCurrentSettings) + ":");
}

// The summary is rebuilt on every init, with no NeedsInit check, so it always shows the latest
// choices from the earlier pages.
void TXInstallStartFrm::ProcessInitPageDataNotification(IXNotification&) {
  TXInstallWizardEngine* engine = Engine();
  if (!engine) return;
  const TXInstallContext& context = InstallContext();
  settings_->ClearLines();
  settings_->setFont(PixelFont(font(), 12, false));
  // The folder and Start-menu sections are left out when their values are empty; the components
  // section is always shown.
  if (!context.InstallFolder.empty()) {
    settings_->AddLine(Lg(kLgSummaryFolder) + ":");
    settings_->AddLine(Text(context.InstallFolder));
    settings_->AddLine(" ");
  }
  if (!context.InstallGroup.empty()) {
    settings_->AddLine(Lg(kLgStartMenuFolder) + ":");
    settings_->AddLine(Text(context.InstallGroup));
    settings_->AddLine(" ");
  }
  settings_->AddLine(Lg(kLgSummaryComponents) + ":");
  settings_->SetBullets(true);
  // With no selected names, the engine's title stands for the whole product.
  if (engine->SelectionNames.empty()) {
    settings_->AddLine(Text(engine->Title));
  } else {
    for (const std::string& name : engine->SelectionNames)
      settings_->AddLine(Text(name));
  }
  // Bullets are on only for the component lines.
  settings_->SetBullets(false);
  settings_->AddLine(" ");
  if (engine->Script().optShowCreateDesktopShortcut && context.CreateDesktopShortcut)
    settings_->AddLine(Lg(kLgDesktopShortcut));
}

// Finish.

TXInstallFinishFrm::TXInstallFinishFrm(QWidget* owner, TXInstallWizardEngine* engine)
    : TXPictureFrame(owner, engine, true), finishTitle_(new TXEffectLabel(this)) {
  finishTitle_->setGeometry(360, 165, 240, 48);
  finishTitle_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  finishTitle_->setWordWrap(true);
  finishTitle_->SetPixelSize(16, true);
  finishTitle_->SetTextColor(Qt::white);
  finishTitle_->SetShadow(QColor(0, 0, 0, 110), 1);
}

void TXInstallFinishFrm::LanguageChanged() {
  // The base class first resets the main title to the display name, then the finish title is
  // translated.
  TXPictureFrame::LanguageChanged();
  finishTitle_->setText(Lg(kLgFinishTitle));
}

void TXInstallFinishFrm::ProcessInitPageDataNotification(IXNotification&) {
  TXInstallWizardEngine* engine = Engine();
  if (!engine) return;
  MainSubTitle()->setText(Text(engine->Subtitle));
  // StartProduct is set each time this page is initialized.
  engine->StartProduct = true;
}

}  // namespace velmora
