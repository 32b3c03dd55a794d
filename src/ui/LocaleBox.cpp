#include "ui/LocaleBox.h"

#include <QSignalBlocker>

namespace velmora {

TXLocaleBox::TXLocaleBox(QWidget* parent) : QComboBox(parent), logic_(New<TXLocaleComboBox>()) {
  setEditable(false);
  logic_->SetFormat(TXLocaleFormat::lgfNative);
  logic_->OnViewChanged = [this] { ShowLogic(); };
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (index >= 0) logic_->UserSelect(index);
  });
}

TXLocaleBox::~TXLocaleBox() {
  logic_->OnViewChanged = nullptr;
}

void TXLocaleBox::ShowLogic() {
  QSignalBlocker block(this);
  // Only a changed list is rebuilt: a selection reported back while the
  // box announces the user's choice must not clear the box under it.
  const auto& entries = logic_->Entries();
  bool same = count() == static_cast<int>(entries.size());
  for (int i = 0; same && i < count(); ++i)
    same = itemText(i).toStdString() == entries[static_cast<size_t>(i)].Text;
  if (!same) {
    clear();
    for (const TXLocaleComboBox::Entry& entry : entries)
      addItem(QString::fromStdString(entry.Text));
  }
  setCurrentIndex(logic_->ItemIndex());
}

}  // namespace velmora
