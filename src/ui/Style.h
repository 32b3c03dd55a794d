#pragma once

#include <QColor>
#include <QFont>

#include <cstdint>

class QApplication;
class QWidget;

namespace velmora {

// The look of the installer's windows: Qt's Fusion style with the Velmora
// palette's accent on selections and progress, and an 11-pixel interface font.
void ApplyInstallerStyle(QApplication& app);

// A colour of the engine's configuration: 0xFF0000NN names the system colour
// NN (15 is the button face), anything else is 0x00BBGGRR.
QColor ConfiguredColor(uint32_t value, const QWidget* widget = nullptr);

// The window's font at a pixel size, bold or not.
QFont PixelFont(const QFont& base, int pixels, bool bold);

// The brand's colours.
inline const QColor kVelmoraSea(0x1F, 0x6E, 0x8C);
inline const QColor kVelmoraInk(0x12, 0x2B, 0x45);

}  // namespace velmora
