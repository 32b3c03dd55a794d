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
  clear();
  for (const TXLocaleComboBox::Entry& entry : logic_->Entries())
    addItem(QString::fromStdString(entry.Text));
  setCurrentIndex(logic_->ItemIndex());
}

}  // namespace velmora
