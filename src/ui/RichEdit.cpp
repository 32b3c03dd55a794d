/*
 * Grows a read-only text view paragraph by paragraph. AddLine appends at the end and, while
 * bullets are on, puts the new paragraph into the open bulleted list, creating the list for the
 * first one. ClearLines resets the text together with all three state fields.
 */
#include "ui/RichEdit.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextListFormat>

namespace velmora {

TXRichEdit::TXRichEdit(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setAcceptRichText(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TXRichEdit::ClearLines() {
  clear();
  bullets_ = false;
  list_ = nullptr;
  empty_ = true;
}

void TXRichEdit::SetBullets(bool on) {
  bullets_ = on;
  // Bullets switched on again start a list of their own.
  if (!on) list_ = nullptr;
}

void TXRichEdit::AddLine(const QString& text) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  // A new document already holds one empty block, so the first line writes into that block instead
  // of leaving a blank paragraph above it.
  if (!empty_) cursor.insertBlock(QTextBlockFormat());
  empty_ = false;
  if (bullets_) {
    if (list_) {
      list_->add(cursor.block());
    } else {
      QTextListFormat bulleted;
      bulleted.setStyle(QTextListFormat::ListDisc);
      bulleted.setIndent(1);
      list_ = cursor.createList(bulleted);
    }
  }
  cursor.insertText(text);
}

}  // namespace velmora
