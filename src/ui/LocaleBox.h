#pragma once

#include <QComboBox>

#include <memory>

#include "lang/LocaleComboBox.h"

namespace velmora {

// The language box: a drop-down list of languages by their native names. The
// entries and the selection are those of its logic (TXLocaleComboBox), which
// is what the application wizard fills as a language selector.
class TXLocaleBox : public QComboBox {
 public:
  explicit TXLocaleBox(QWidget* parent = nullptr);
  ~TXLocaleBox() override;

  TXLocaleComboBox& Logic() const { return *logic_; }

 private:
  void ShowLogic();

  std::unique_ptr<TXLocaleComboBox> logic_;
  bool showing_ = false;
};

}  // namespace velmora
