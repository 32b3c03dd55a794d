/*
 * Keeps the entries and selection of the locale box. Each entry pairs a text, made by
 * TXCVLocale::LocaleName in the current format, with the process-wide locale item of its
 * identifier. The identifier list ids_ drives the entries through its OnChange. Every change of
 * entries, texts or selection calls ViewChanged, and only UserSelect also calls OnChange.
 */
#include "lang/LocaleComboBox.h"

#include <algorithm>

#include "lang/LgHeader.h"

namespace velmora {

const ClassInfo& TXLocaleComboBox::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXLocaleComboBox, TXComponent>("TXLocaleComboBox")
          .Property("Format", &TXLocaleComboBox::GetFormat, &TXLocaleComboBox::SetFormat)
          .Build();
  return info;
}

TXLocaleComboBox::TXLocaleComboBox(TComponent* owner)
    : TXComponent(owner), ids_(New<TXLocaleIDStringList>()) {
  // Any change of the identifier list, its default included, rebuilds the entries and drops the
  // selection.
  ids_->OnChange = [this] { ListLgIDs(); };
}

TXLocaleComboBox::~TXLocaleComboBox() = default;

void TXLocaleComboBox::SetFormat(TXLocaleFormat format) {
  if (format == format_) return;
  format_ = format;
  for (Entry& e : entries_)
    e.Text = TXCVLocale::LocaleName(e.LgID(), format_);
  ViewChanged();
}

void TXLocaleComboBox::SetItemIndex(int32_t index) {
  // ViewChanged follows even when the index is unchanged; with 3 entries, 3 or -5 gives -1.
  itemIndex_ = index >= 0 && index < Count() ? index : -1;
  ViewChanged();
}

void TXLocaleComboBox::AddLgID(uint32_t lgid) {
  if (std::any_of(entries_.begin(), entries_.end(),
                  [lgid](const Entry& e) { return e.LgID() == lgid; }))
    return;
  entries_.push_back({TXCVLocale::LocaleName(lgid, format_), CVLocale().FindOrAddLocaleItem(lgid)});
  ViewChanged();
}

uint32_t TXLocaleComboBox::SelectedLgID() const {
  return itemIndex_ < 0 ? 0 : entries_[static_cast<size_t>(itemIndex_)].LgID();
}

void TXLocaleComboBox::SelectLgID(uint32_t lgid) {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [lgid](const Entry& e) { return e.LgID() == lgid; });
  SetItemIndex(it == entries_.end() ? -1 : static_cast<int32_t>(it - entries_.begin()));
}

void TXLocaleComboBox::Clear() {
  entries_.clear();
  itemIndex_ = -1;
  ViewChanged();
}

void TXLocaleComboBox::UserSelect(int32_t index) {
  SetItemIndex(index);
  if (OnChange) OnChange();
}

void TXLocaleComboBox::ClearLanguages() {
  // The handler is dropped, so UserSelect calls nothing until SetLanguageHandler sets one again.
  OnChange = nullptr;
  Clear();
}

void TXLocaleComboBox::AddLanguage(const TXLgHeader& header) {
  AddLgID(header.LgID);
}

void TXLocaleComboBox::ViewChanged() const {
  if (OnViewChanged) OnViewChanged();
}

void TXLocaleComboBox::ListLgIDs() {
  entries_.clear();
  itemIndex_ = -1;
  // Duplicate lines collapse to one entry in AddLgID, which also calls ViewChanged for each added
  // entry.
  for (int32_t i = 0; i < ids_->Count(); ++i)
    AddLgID(ids_->LgIDAt(i));
  ViewChanged();
}

}  // namespace velmora
