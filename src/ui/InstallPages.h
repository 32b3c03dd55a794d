#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "ui/GroupCheckList.h"
#include "ui/PageLayouts.h"
#include "ui/RichEdit.h"
#include "ui/ShellTreeView.h"

namespace velmora {

// The first page: the product's name over the background; showing it starts
// a new install run.
class TXInstallWelcomeFrm : public TXPictureFrame {
 public:
  TXInstallWelcomeFrm(QWidget* owner, TXInstallWizardEngine* engine);
  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }

  // Resets the engine; an installer started by its own restart then moves on
  // to the download page by itself, once.
  void ProcessInitPageDataNotification(IXNotification& n) override;
};

// The application entries of the script as groups, their components as items.
class TXInstallComponentsFrm : public TXHeaderFrame {
 public:
  TXInstallComponentsFrm(QWidget* owner, TXInstallWizardEngine* engine);
  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }

  void ProcessInitPageDataNotification(IXNotification& n) override;
  // Writes the checked entries and components to the engine's selection.
  void ProcessUpdatePageDataNotification(IXNotification& n) override;

  TXGroupCheckList& ComponentsList() const { return *list_; }

 protected:
  void LanguageChanged() override;

 private:
  TXGroupCheckList* list_;
};

// The install folder: typed, or chosen in the tree of the file system.
class TXInstallFolderFrm : public TXHeaderFrame {
 public:
  TXInstallFolderFrm(QWidget* owner, TXInstallWizardEngine* engine);
  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }

  void ProcessInitPageDataNotification(IXNotification& n) override;
  void ProcessUpdatePageDataNotification(IXNotification& n) override;
  // Only a full folder path goes on; anything else is explained and refused.
  bool AllowNext() override;

  QLabel& FolderAppLabel() const { return *label_; }
  QLineEdit& DestFolderEdit() const { return *edit_; }
  TXShellTreeView& DestFolderTree() const { return *tree_; }

 protected:
  void LanguageChanged() override;
  void OnShow() override;

 private:
  void DestFolderTreeChange();

  QLabel* label_;
  QLineEdit* edit_;
  TXShellTreeView* tree_;
};

// The Start-menu folder and the desktop shortcut.
class TXInstallIconsFrm : public TXHeaderFrame {
 public:
  TXInstallIconsFrm(QWidget* owner, TXInstallWizardEngine* engine);
  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }

  void ProcessInitPageDataNotification(IXNotification& n) override;
  void ProcessUpdatePageDataNotification(IXNotification& n) override;

  QLineEdit& StartMenuFolderEdit() const { return *edit_; }
  QListWidget& ExistingFoldersList() const { return *list_; }
  QCheckBox& CreateShortcutChk() const { return *shortcut_; }

 protected:
  void LanguageChanged() override;

 private:
  QLabel* label1_;
  QLabel* label2_;
  QLabel* label3_;
  QLabel* label4_;
  QLineEdit* edit_;
  QListWidget* list_;
  QCheckBox* shortcut_;
};

// The summary before installing.
class TXInstallStartFrm : public TXHeaderFrame {
 public:
  TXInstallStartFrm(QWidget* owner, TXInstallWizardEngine* engine);
  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }

  void ProcessInitPageDataNotification(IXNotification& n) override;

  TXRichEdit& SettingsRE() const { return *settings_; }

 protected:
  void LanguageChanged() override;

 private:
  QLabel* label9_;
  QLabel* label5_;
  QLabel* label10_;
  TXRichEdit* settings_;
};

// The last page: the service's closing text; the product starts when the
// window closes.
class TXInstallFinishFrm : public TXPictureFrame {
 public:
  TXInstallFinishFrm(QWidget* owner, TXInstallWizardEngine* engine);
  static const ClassInfo& StaticClass();
  const ClassInfo& GetClass() const override { return StaticClass(); }

  void ProcessInitPageDataNotification(IXNotification& n) override;

  TXEffectLabel& FinishTitle() const { return *finishTitle_; }

 protected:
  void LanguageChanged() override;

 private:
  TXEffectLabel* finishTitle_;
};

}  // namespace velmora
