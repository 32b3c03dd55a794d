#pragma once

#include <string>
#include <utility>

#include "engine/Events.h"

namespace velmora {

// What the wizard's page states tell the window and the pages.

// The wizard now shows another page.
class TXWizardPageChangedAspect : public TXChangedAspect {
  VELMORA_CLASS(TXWizardPageChangedAspect)
};

// The same with the page's identifier.
template <class TPageID>
class TXWizardPageChangedAspectOf : public TXWizardPageChangedAspect {
 public:
  explicit TXWizardPageChangedAspectOf(TPageID pageID = TPageID{}) : PageID(pageID) {}
  TPageID PageID;

  static const ClassInfo& StaticClass() {
    static const ClassInfo info =
        DeclareClass<TXWizardPageChangedAspectOf, TXWizardPageChangedAspect>(
            "TXWizardPageChangedAspectOf")
            .Build();
    return info;
  }
  const ClassInfo& GetClass() const override { return StaticClass(); }
};

// Show or hide a header area.
class TXWizardHeaderShowAspect : public TXChangedAspect {
  VELMORA_CLASS(TXWizardHeaderShowAspect)
};

class TXWizardHeaderHideAspect : public TXChangedAspect {
  VELMORA_CLASS(TXWizardHeaderHideAspect)
};

// The header's content.
class TXWizardHeaderChangedAspect : public TXChangedAspect {
  VELMORA_CLASS(TXWizardHeaderChangedAspect)
 public:
  TXWizardHeaderChangedAspect() = default;
  TXWizardHeaderChangedAspect(std::string title, std::string text, bool visible)
      : Title(std::move(title)), Text(std::move(text)), Visible(visible) {}
  std::string Title;
  std::string Text;
  bool Visible = false;
};

// Names of the window controls that page states switch besides the buttons.
inline constexpr const char* kControlMode = "mode";              // mode and language boxes
inline constexpr const char* kControlBackground = "background";  // the background picture

// The state of a named window control.
class TXWizardControlChangedAspect : public TXChangedAspect {
  VELMORA_CLASS(TXWizardControlChangedAspect)
 public:
  TXWizardControlChangedAspect() = default;
  TXWizardControlChangedAspect(std::string name, std::string text, bool visible, bool enabled)
      : Name(std::move(name)), Text(std::move(text)), Visible(visible), Enabled(enabled) {}
  std::string Name;
  std::string Text;
  bool Visible = false;
  bool Enabled = false;
};

// One of the wizard's three buttons.
class TXWizardButtonChangedAspect : public TXWizardControlChangedAspect {
  VELMORA_CLASS(TXWizardButtonChangedAspect)
 public:
  using TXWizardControlChangedAspect::TXWizardControlChangedAspect;
};

// The Back button ("Prev").
class TXWizardPreviousButtonChangedAspect : public TXWizardButtonChangedAspect {
  VELMORA_CLASS(TXWizardPreviousButtonChangedAspect)
 public:
  TXWizardPreviousButtonChangedAspect(std::string text = {}, bool visible = false,
                                      bool enabled = false)
      : TXWizardButtonChangedAspect("Prev", std::move(text), visible, enabled) {}
};

// The Next button ("Next").
class TXWizardNextButtonChangedAspect : public TXWizardButtonChangedAspect {
  VELMORA_CLASS(TXWizardNextButtonChangedAspect)
 public:
  TXWizardNextButtonChangedAspect(std::string text = {}, bool visible = false, bool enabled = false)
      : TXWizardButtonChangedAspect("Next", std::move(text), visible, enabled) {}
};

// The Cancel button ("Cancel").
class TXWizardCancelButtonChangedAspect : public TXWizardButtonChangedAspect {
  VELMORA_CLASS(TXWizardCancelButtonChangedAspect)
 public:
  TXWizardCancelButtonChangedAspect(std::string text = {}, bool visible = false,
                                    bool enabled = false)
      : TXWizardButtonChangedAspect("Cancel", std::move(text), visible, enabled) {}
};

// Fill, respectively read back, every page.
class TXDialogInitDataAspect : public TXCustomAspect {
  VELMORA_CLASS(TXDialogInitDataAspect)
};

class TXDialogUpdateDataAspect : public TXCustomAspect {
  VELMORA_CLASS(TXDialogUpdateDataAspect)
};

// Fill, respectively read back, one page: sent whenever a page is entered or left.
class TXDialogInitPageDataAspect : public TXDialogInitDataAspect {
  VELMORA_CLASS(TXDialogInitPageDataAspect)
};

class TXDialogUpdatePageDataAspect : public TXDialogUpdateDataAspect {
  VELMORA_CLASS(TXDialogUpdatePageDataAspect)
};

}  // namespace velmora
