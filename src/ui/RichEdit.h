#pragma once

#include <QTextEdit>
#include <QTextList>

namespace velmora {

// A read-only rich text that grows line by line, with bulleted paragraphs.
class TXRichEdit : public QTextEdit {
 public:
  explicit TXRichEdit(QWidget* parent = nullptr);

  void ClearLines();
  // Appends a paragraph: plain, or bulleted while bullets are on.
  void AddLine(const QString& text);
  void SetBullets(bool on);

 private:
  bool bullets_ = false;
  QTextList* list_ = nullptr;  // the bulleted list being added to
  bool empty_ = true;
};

}  // namespace velmora
