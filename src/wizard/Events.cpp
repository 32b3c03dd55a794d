/*
 * Gives each wizard and installer aspect type its StaticClass, which returns a ClassInfo that
 * records the class's name and its base. The ClassInfo is built on the first call and kept in a
 * function-local static. The header and control aspects also register named properties, so their
 * fields can be reached by name through that ClassInfo.
 */
#include "wizard/InstallEvents.h"
#include "wizard/WizardEvents.h"

namespace velmora {

// Each expansion registers only the name, which is stringized from Class, and the base. C++ makes
// the first-call construction of the local static thread-safe, and later calls return the same
// object.
#define VELMORA_WIZARD_ASPECT(Class, Base)                                   \
  const ClassInfo& Class::StaticClass() {                                    \
    static const ClassInfo info = DeclareClass<Class, Base>(#Class).Build(); \
    return info;                                                             \
  }

// The second argument must be the class's real C++ base. The button aspects chain through
// TXWizardButtonChangedAspect to TXWizardControlChangedAspect, and the page-data aspects chain
// through the init and update data aspects.
VELMORA_WIZARD_ASPECT(TXWizardPageChangedAspect, TXChangedAspect)
VELMORA_WIZARD_ASPECT(TXWizardHeaderShowAspect, TXChangedAspect)
VELMORA_WIZARD_ASPECT(TXWizardHeaderHideAspect, TXChangedAspect)
VELMORA_WIZARD_ASPECT(TXWizardButtonChangedAspect, TXWizardControlChangedAspect)
VELMORA_WIZARD_ASPECT(TXWizardPreviousButtonChangedAspect, TXWizardButtonChangedAspect)
VELMORA_WIZARD_ASPECT(TXWizardNextButtonChangedAspect, TXWizardButtonChangedAspect)
VELMORA_WIZARD_ASPECT(TXWizardCancelButtonChangedAspect, TXWizardButtonChangedAspect)
VELMORA_WIZARD_ASPECT(TXDialogInitDataAspect, TXCustomAspect)
VELMORA_WIZARD_ASPECT(TXDialogUpdateDataAspect, TXCustomAspect)
VELMORA_WIZARD_ASPECT(TXDialogInitPageDataAspect, TXDialogInitDataAspect)
VELMORA_WIZARD_ASPECT(TXDialogUpdatePageDataAspect, TXDialogUpdateDataAspect)

VELMORA_WIZARD_ASPECT(TXCustomInstallAspect, TXCustomAspect)
VELMORA_WIZARD_ASPECT(TXInstallInitAspect, TXCustomAspect)
VELMORA_WIZARD_ASPECT(TXInstallActionDownload, TXCustomInstallAspect)
VELMORA_WIZARD_ASPECT(TXInstallAction, TXCustomInstallAspect)
VELMORA_WIZARD_ASPECT(TXDownloadCompletedAspect, TXCustomInstallAspect)
VELMORA_WIZARD_ASPECT(TXInstallCompletedAspect, TXCustomInstallAspect)
VELMORA_WIZARD_ASPECT(TXInstallRetryAspect, TXCustomInstallAspect)

#undef VELMORA_WIZARD_ASPECT

const ClassInfo& TXWizardHeaderChangedAspect::StaticClass() {
  // The property names are the strings callers look fields up by. Renaming one changes what a
  // lookup by name finds, even though the C++ member stays the same.
  static const ClassInfo info =
      DeclareClass<TXWizardHeaderChangedAspect, TXChangedAspect>("TXWizardHeaderChangedAspect")
          .Property("Title", &TXWizardHeaderChangedAspect::Title)
          .Property("Text", &TXWizardHeaderChangedAspect::Text)
          .Property("Visible", &TXWizardHeaderChangedAspect::Visible)
          .Build();
  return info;
}

// Written out by hand because, unlike the macro's classes, it registers Name, Text, Visible and
// Enabled. The button aspects derive from it and do not register these again.
const ClassInfo& TXWizardControlChangedAspect::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXWizardControlChangedAspect, TXChangedAspect>("TXWizardControlChangedAspect")
          .Property("Name", &TXWizardControlChangedAspect::Name)
          .Property("Text", &TXWizardControlChangedAspect::Text)
          .Property("Visible", &TXWizardControlChangedAspect::Visible)
          .Property("Enabled", &TXWizardControlChangedAspect::Enabled)
          .Build();
  return info;
}

}  // namespace velmora
