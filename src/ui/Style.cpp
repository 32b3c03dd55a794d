/*
 * Sets the application's Fusion look, with the brand's sea colour on highlights and links and an
 * 11-pixel font, and converts configured colour values to QColor. ConfiguredColor reads system
 * colours from the given widget's palette, or from the application's palette without one. Called
 * after ApplyInstallerStyle, it therefore follows the installer's palette.
 */
#include "ui/Style.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace velmora {

void ApplyInstallerStyle(QApplication& app) {
  // Without a Fusion style in this Qt build, the current style stays, and its standard palette is
  // still adjusted below.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  QPalette pal = app.style()->standardPalette();
  pal.setColor(QPalette::Highlight, kVelmoraSea);
  pal.setColor(QPalette::HighlightedText, Qt::white);
  pal.setColor(QPalette::Link, kVelmoraSea);
  app.setPalette(pal);
  QFont font = app.font();
  font.setPixelSize(11);
  app.setFont(font);
}

QColor ConfiguredColor(uint32_t value, const QWidget* widget) {
  const QPalette pal = widget ? widget->palette() : QApplication::palette();
  if ((value & 0xFF000000u) == 0xFF000000u) {
    switch (value & 0xFF) {
      case 5:  // window background
        return pal.color(QPalette::Base);
      case 8:   // window text
      case 18:  // button text
        return pal.color(QPalette::WindowText);
      case 13:  // highlight
        return pal.color(QPalette::Highlight);
      case 14:  // highlighted text
        return pal.color(QPalette::HighlightedText);
      case 16:  // button shadow
        return pal.color(QPalette::Mid);
      case 20:  // button highlight
        return pal.color(QPalette::Light);
      default:  // 15, the button face, and the rest
        return pal.color(QPalette::Button);
    }
  }
  // Red is the lowest byte: 0x00332211 gives red 0x11, green 0x22 and blue 0x33. The top byte
  // plays no part on this path.
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

QFont PixelFont(const QFont& base, int pixels, bool bold) {
  QFont f = base;
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

}  // namespace velmora
