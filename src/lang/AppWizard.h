#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Component.h"
#include "lang/LgHeader.h"
#include "lang/LgSelector.h"
#include "lang/LocaleIDStringList.h"

namespace velmora {

class TStream;

// The application wizard's languages: the languages for which a table is
// available, the selectors that offer them, and the switch of the
// process-wide table. Runs on the main thread.
class TXAppWizard : public TXComponent {
  VELMORA_CLASS(TXAppWizard)
 public:
  explicit TXAppWizard(TComponent* owner = nullptr);
  ~TXAppWizard() override;

  // The application every language file must belong to.
  uint32_t AppID = 0;
  uint32_t AppVer = 0;

  // Registers the language file held in the stream (its whole content): its
  // header is read and kept with a copy of the bytes. Ignored (false) when the
  // stream is empty, cannot be read, belongs to another application, or its
  // language is known already.
  bool AddLanguageStream(TStream& stream);
  // The same for a language file on disk, which is read again when chosen.
  bool AddLanguageFile(const std::string& fileName);

  // Rebuilds the visible languages (those of the wanted list that are known,
  // or all known ones; English first, then by name) and refills every
  // selector. Does nothing while language notifications are suspended.
  void RefreshLanguages();

  // Adds the selector and fills it (its earlier entries are replaced). The
  // selector must be unregistered before it is destroyed; unregistering
  // detaches the wizard's change handler from it, and once the wizard is
  // freed that handler does nothing.
  void RegisterSelector(IXLgSelector& selector);
  void UnregisterSelector(IXLgSelector& selector);
  // The user chose an entry of the selector: switch to its position.
  void SelectorChanged(IXLgSelector& selector);

  // Loads the visible language at the position into the process-wide table;
  // one that fails to load is replaced by the first visible language held in
  // memory (the built-in table). Fires OnLanguageChanged, shows the position
  // in every selector and re-texts the interface. False, doing nothing, for a
  // position outside the visible languages; otherwise whether a table was
  // loaded.
  bool SwitchLanguage(int32_t position);
  // Switches to the current language's visible position, or to position 0.
  bool SwitchToCurrent();

  const TXLgHeaderList& KnownHeaders() const { return *known_; }
  const std::vector<TXLgHeader*>& VisibleHeaders() const { return visible_; }
  // Languages to offer, in order; empty offers every known language.
  TXLocaleIDStringList& WantedLgIDs() const { return *wanted_; }
  // The language of the table loaded last (9 until a switch).
  uint32_t CurrentLgID() const { return currentLgID_; }

  std::function<void()> OnLanguageChanged;

 private:
  bool AddHeader(std::unique_ptr<TXLgHeader> header);
  void FillSelector(IXLgSelector& selector);
  bool LoadProject(TXLgProject& project, const TXLgHeader& header) const;

  std::unique_ptr<TXLgHeaderList> known_;
  std::vector<TXLgHeader*> visible_;
  std::vector<IXLgSelector*> selectors_;
  std::unique_ptr<TXLocaleIDStringList> wanted_;
  uint32_t currentLgID_ = kDefaultLgID;
  // Expires with the wizard; the selectors' handlers check it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velmora
