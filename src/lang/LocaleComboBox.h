#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Component.h"
#include "lang/LgSelector.h"
#include "lang/Locale.h"
#include "lang/LocaleIDStringList.h"

namespace velmora {

// The logic of the locale box, the drop-down list (not editable) in which the
// user picks a language. A widget of ui/ shows its entries and selection
// (OnViewChanged tells it to refresh) and reports the user's choice with
// UserSelect.
class TXLocaleComboBox : public TXComponent, public IXLgSelector {
  VELMORA_CLASS(TXLocaleComboBox)
 public:
  struct Entry {
    std::string Text;
    TXLocalizedCollectionItem* Item;  // the locale item of the identifier
    uint32_t LgID() const { return Item->LgID; }
  };

  explicit TXLocaleComboBox(TComponent* owner = nullptr);
  ~TXLocaleComboBox() override;

  TXLocaleFormat GetFormat() const { return format_; }
  // A new format re-texts every entry.
  void SetFormat(TXLocaleFormat format);

  // Identifiers to list: changing them lists exactly these.
  TXLocaleIDStringList& LgIDs() const { return *ids_; }

  const std::vector<Entry>& Entries() const { return entries_; }
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  int32_t ItemIndex() const { return itemIndex_; }
  // -1 or a position outside the entries selects nothing.
  void SetItemIndex(int32_t index);

  // Appends an entry for the identifier unless one is listed.
  void AddLgID(uint32_t lgid);
  // The selected entry's identifier; 0 when nothing is selected.
  uint32_t SelectedLgID() const;
  // Selects the first entry with the identifier, or nothing.
  void SelectLgID(uint32_t lgid);
  void Clear();

  // The user chose an entry: select it and call OnChange.
  void UserSelect(int32_t index);

  std::function<void()> OnChange;
  // Entries, texts or selection changed without the user.
  std::function<void()> OnViewChanged;

  TXLgSelectorKind SelectorKind() const override { return TXLgSelectorKind::lskList; }
  void ClearLanguages() override;
  void AddLanguage(const TXLgHeader& header) override;
  void SetLanguageIndex(int32_t position) override { SetItemIndex(position); }
  int32_t LanguageIndex() const override { return itemIndex_; }
  void SetLanguageHandler(std::function<void()> handler) override { OnChange = std::move(handler); }

 private:
  void ViewChanged() const;
  void ListLgIDs();

  TXLocaleFormat format_ = TXLocaleFormat::lgfIso;
  std::unique_ptr<TXLocaleIDStringList> ids_;
  std::vector<Entry> entries_;
  int32_t itemIndex_ = -1;
};

}  // namespace velmora
