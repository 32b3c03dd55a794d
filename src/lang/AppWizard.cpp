/*
 * Holds the language headers offered to the wizard, derives the visible list from them, fills the
 * registered selectors and loads a chosen language into the process-wide table. AddLanguageStream
 * and AddLanguageFile read only the header and pass it to AddHeader. Any change to the known or
 * wanted languages runs RefreshLanguages, which rebuilds visible_ and refills every selector. A
 * selector's handler leads to SelectorChanged and then SwitchLanguage, which loads the full
 * project with notifications suspended and resumes them afterwards. visible_ holds pointers owned
 * by known_.
 */
#include "lang/AppWizard.h"

#include <algorithm>

#include "core/ErrorState.h"
#include "core/Text.h"
#include "lang/LgFiler.h"
#include "lang/LgListeners.h"
#include "lang/LgTable.h"
#include "store/Stream.h"

namespace velmora {

const ClassInfo& TXAppWizard::StaticClass() {
  static const ClassInfo info = DeclareClass<TXAppWizard, TXComponent>("TXAppWizard").Build();
  return info;
}

TXAppWizard::TXAppWizard(TComponent* owner)
    : TXComponent(owner), known_(New<TXLgHeaderList>()), wanted_(New<TXLocaleIDStringList>()) {
  // A change to the wanted list rebuilds the visible languages at once.
  wanted_->OnChange = [this] { RefreshLanguages(); };
}

TXAppWizard::~TXAppWizard() = default;

bool TXAppWizard::AddLanguageStream(TStream& stream) {
  auto header = New<TXLgHeader>();
  header->AppID = AppID;
  header->AppVer = AppVer;
  TMemoryStream copy;
  try {
    // The whole stream is copied, so the bytes kept in the header do not depend on the caller's
    // stream.
    copy.LoadFromStream(stream);
  } catch (const std::exception& e) {
    SetErrorOverwrite(errc::ReadFailed, 0, std::string("language stream: ") + e.what());
    return false;
  }
  // An empty stream is refused without recording an error.
  if (copy.Size() == 0) return false;
  // AppID and AppVer are set before loading because TXLgFiler builds the expected identity from
  // them; header mode reads only the header, not the words.
  if (!TXFiler::LoadObject<TXLgFiler>(copy, header.get(), false, nullptr, {},
                                      TXLgFiler::kModeHeader))
    return false;
  // Keeping the bytes makes HasSource true; SwitchLanguage loads such a header from memory and
  // uses it as the fallback.
  header->SetSource({copy.Bytes().begin(), copy.Bytes().end()});
  return AddHeader(std::move(header));
}

bool TXAppWizard::AddLanguageFile(const std::string& fileName) {
  auto header = New<TXLgHeader>();
  header->AppID = AppID;
  header->AppVer = AppVer;
  if (!TXFiler::LoadObjectFromFile<TXLgFiler>(fileName, header.get(), false, nullptr, {},
                                              TXLgFiler::kModeHeader))
    return false;
  // Only the name is kept; the project is read from this file again at each switch.
  header->FileName = fileName;
  return AddHeader(std::move(header));
}

bool TXAppWizard::AddHeader(std::unique_ptr<TXLgHeader> header) {
  // A second header for an LgID already known is refused, so the first one added wins.
  if (known_->FindLgID(header->LgID)) return false;
  // Added here as well, so the header is visible even while RefreshLanguages returns early because
  // notifications are suspended.
  visible_.push_back(header.get());
  known_->Add(std::move(header));
  RefreshLanguages();
  return true;
}

void TXAppWizard::RefreshLanguages() {
  // Notifications are suspended during SwitchLanguage, so a refresh cannot happen in the middle of
  // a switch.
  if (LgNotifySuspended()) return;
  visible_.clear();
  for (int32_t i = 0; i < wanted_->Count(); ++i) {
    if (TXLgHeader* header = known_->FindLgID(wanted_->LgIDAt(i))) visible_.push_back(header);
  }
  // An empty wanted list, or one that names no known language, shows every known language.
  if (visible_.empty()) {
    for (int32_t i = 0; i < known_->Count(); ++i)
      visible_.push_back(known_->Items(i));
  }
  // The default language sorts first and the rest by name. stable_sort keeps equal names in the
  // order they were collected; for example, wanted {26, 9} shows English before Croatian.
  std::stable_sort(visible_.begin(), visible_.end(), [](TXLgHeader* a, TXLgHeader* b) {
    if ((a->LgID == kDefaultLgID) != (b->LgID == kDefaultLgID)) return a->LgID == kDefaultLgID;
    return CompareText(a->Name, b->Name) < 0;
  });
  for (IXLgSelector* selector : selectors_)
    FillSelector(*selector);
}

void TXAppWizard::FillSelector(IXLgSelector& selector) {
  if (LgNotifySuspended()) return;
  selector.ClearLanguages();
  const uint32_t tableID = LgTableID();
  int32_t chosen = -1;
  for (size_t i = 0; i < visible_.size(); ++i) {
    selector.AddLanguage(*visible_[i]);
    // The selected entry is the first visible language whose LgID equals the table's current ID.
    if (chosen < 0 && visible_[i]->LgID == tableID) chosen = static_cast<int32_t>(i);
  }
  // When the current language is not visible, a list selector selects its first entry, while other
  // kinds are left at -1.
  if (chosen < 0 && selector.SelectorKind() == TXLgSelectorKind::lskList && !visible_.empty())
    chosen = 0;
  selector.SetLanguageIndex(chosen);
  // A selector that outlives the wizard keeps a handler that then does nothing.
  selector.SetLanguageHandler([this, alive = std::weak_ptr<bool>(alive_), &selector] {
    if (alive.lock()) SelectorChanged(selector);
  });
}

void TXAppWizard::RegisterSelector(IXLgSelector& selector) {
  // Registering a selector again adds no duplicate but still refills it.
  if (std::find(selectors_.begin(), selectors_.end(), &selector) == selectors_.end())
    selectors_.push_back(&selector);
  FillSelector(selector);
}

void TXAppWizard::UnregisterSelector(IXLgSelector& selector) {
  // The handler is cleared only on a selector that was registered.
  if (std::erase(selectors_, &selector) > 0) selector.SetLanguageHandler(nullptr);
}

void TXAppWizard::SelectorChanged(IXLgSelector& selector) {
  if (LgNotifySuspended()) return;
  SwitchLanguage(selector.LanguageIndex());
}

bool TXAppWizard::LoadProject(TXLgProject& project, const TXLgHeader& header) const {
  if (header.HasSource()) {
    TMemoryStream source(header.SourceBytes());
    return TXFiler::LoadObject<TXLgFiler>(source, &project, false, nullptr, {},
                                          TXLgFiler::kModeProject);
  }
  return TXFiler::LoadObjectFromFile<TXLgFiler>(header.FileName, &project, false, nullptr, {},
                                                TXLgFiler::kModeProject);
}

bool TXAppWizard::SwitchLanguage(int32_t position) {
  if (position < 0 || position >= static_cast<int32_t>(visible_.size())) return false;
  bool loaded = false;
  // Suspended so that the selector updates below do not start refreshes or further switches while
  // the table is being replaced.
  SuspendLgNotify();
  try {
    auto project = New<TXLgProject>();
    project->AppID = AppID;
    project->AppVer = AppVer;
    loaded = LoadProject(*project, *visible_[static_cast<size_t>(position)]);
    // A failed load may leave partial content, which is cleared before the first visible in-memory
    // language is tried; `position` moves to that language so the selectors show what was loaded.
    if (!loaded) {
      project->Words().Clear();
      project->BinaryItems().Clear();
      const auto builtIn = std::find_if(visible_.begin(), visible_.end(),
                                        [](TXLgHeader* h) { return h->HasSource(); });
      if (builtIn != visible_.end()) {
        position = static_cast<int32_t>(builtIn - visible_.begin());
        loaded = LoadProject(*project, **builtIn);
      }
    }
    TXLg& table = ProcessLg();
    // The table is emptied even when nothing loads, so a double failure leaves it without data.
    table.ClearData();
    if (loaded) {
      TXBCollection& items = project->BinaryItems();
      for (int32_t i = 0; i < items.Count(); ++i) {
        TXStreamObject& data = items.Items(i)->Stream();
        table.AddBinaryItem(data.DataClass, data.DataStream(), items.Items(i)->Name);
        data.Clear();
      }
      table.LoadWords(project->Words(), true);
    }
    // Taken from the table itself, so after a failed load it is whatever ID the cleared table
    // reports.
    currentLgID_ = table.LgTableID();
    if (OnLanguageChanged) OnLanguageChanged();
    project.reset();
    for (IXLgSelector* selector : selectors_)
      selector->SetLanguageIndex(position);
  } catch (...) {
    // A failed switch leaves whatever table it got to; the interface is
    // re-texted below in every case.
  }
  try {
    // Runs after both success and an exception, so notifications are never left suspended.
    ResumeLgNotify(true);
  } catch (...) {
    // A listener that throws ends the round; the switch itself is done.
  }
  return loaded;
}

bool TXAppWizard::SwitchToCurrent() {
  // A current language that is unknown or not visible sends the switch to position 0.
  const TXLgHeader* current = known_->FindLgID(currentLgID_);
  const auto it = std::find(visible_.begin(), visible_.end(), current);
  return SwitchLanguage(
      current && it != visible_.end() ? static_cast<int32_t>(it - visible_.begin()) : 0);
}

}  // namespace velmora
