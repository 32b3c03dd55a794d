// Draws the product's pictures for the installer: the window icon in three
// sizes, the window background ("bg", 624 x 410) and the page logo at 48 and
// 96 pixels. Run at build time; writes the PNG files, the icon file and a C++
// source that embeds all of them.
//
//   velmora-art-render OUTPUT_FOLDER
//
// Only paths and gradients are drawn (no fonts), so no display and no
// application object are needed and the result is the same on every machine.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The Velmora palette: deep ink blue, the brand's sea blue, a calm aqua and
// the misty whites of the light areas.
const QColor kInk(0x12, 0x2B, 0x45);
const QColor kDeep(0x17, 0x3F, 0x5F);
const QColor kSea(0x1F, 0x6E, 0x8C);
const QColor kAqua(0x4F, 0xB8, 0xB2);
const QColor kMistLight(0xFB, 0xFC, 0xFD);
const QColor kMist(0xE6, 0xEE, 0xF2);
const QColor kMistLine(0xD5, 0xE2, 0xE9);

QColor WithAlpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

// The Velmora mark: a rounded square in sea blue over ink, holding a folded
// white "V" whose left arm is a shade darker, like a ribbon turning.
void DrawMark(QPainter& p, const QRectF& r) {
  const qreal s = r.width();
  const qreal radius = s * 0.23;
  QLinearGradient face(r.topLeft(), r.bottomRight());
  face.setColorAt(0.0, QColor(0x2C, 0x8B, 0xAA));
  face.setColorAt(0.55, kSea);
  face.setColorAt(1.0, kInk);
  p.setPen(Qt::NoPen);
  p.setBrush(face);
  p.drawRoundedRect(r, radius, radius);

  // A soft light from the top left.
  QRadialGradient light(r.left() + s * 0.25, r.top() + s * 0.15, s * 0.9);
  light.setColorAt(0.0, QColor(255, 255, 255, 60));
  light.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.setBrush(light);
  p.drawRoundedRect(r, radius, radius);

  // Small sizes get thicker arms so that the V stays readable.
  const qreal arm = s < 24 ? 0.19 : 0.15;
  const QPointF left(r.left() + s * 0.26, r.top() + s * 0.27);
  const QPointF bottom(r.left() + s * 0.50, r.top() + s * 0.76);
  const QPointF right(r.left() + s * 0.74, r.top() + s * 0.27);
  QPen pen(QColor(0xD6, 0xEE, 0xEF), s * arm, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.drawLine(left, bottom);
  pen.setColor(Qt::white);
  p.setPen(pen);
  p.drawLine(bottom, right);

  // The aqua drop above the fold: the package arriving.
  p.setPen(Qt::NoPen);
  p.setBrush(kAqua);
  const qreal dot = s * (s < 24 ? 0.17 : 0.13);
  p.drawEllipse(QPointF(r.left() + s * 0.50, r.top() + s * 0.30), dot / 2, dot / 2);
}

QImage MarkImage(int size, bool shadow) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (!shadow) {
    DrawMark(p, QRectF(0, 0, size, size));
    return image;
  }
  // Room for a soft shadow below the mark: a few widening rounded squares.
  const qreal inset = size / 24.0;
  const QRectF mark(inset, inset * 0.5, size - 2 * inset, size - 2 * inset);
  p.setPen(Qt::NoPen);
  for (int i = 4; i >= 1; --i) {
    const qreal grow = inset * i / 4.0;
    p.setBrush(QColor(0x12, 0x2B, 0x45, 14));
    p.drawRoundedRect(mark.adjusted(-grow * 0.6, grow * 0.4, grow * 0.6, grow * 1.2),
                      mark.width() * 0.25, mark.width() * 0.25);
  }
  DrawMark(p, mark);
  return image;
}

// The window's background: misty white on the left, where the dark page
// titles stand, and a deep blue field on the right, where the white status
// texts and the progress bar stand, parted by a gentle curve.
QImage Background() {
  const int w = 624, h = 410;
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient mist(0, 0, 0, h);
  mist.setColorAt(0.0, kMistLight);
  mist.setColorAt(1.0, kMist);
  p.fillRect(0, 0, w, h, mist);

  // Faint rings in the top left corner give the light side some depth.
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 4; ++i) {
    p.setPen(QPen(WithAlpha(kMistLine, 120 - i * 25), 1.0));
    const qreal rr = 120 + i * 46;
    p.drawEllipse(QPointF(-30, -40), rr, rr);
  }

  // The curve between the two sides stays right of x 312 (the page titles
  // end at 306) and left of x 336 (the status texts start at 340).
  QPainterPath field;
  field.moveTo(338, 0);
  field.cubicTo(318, 120, 314, 260, 330, h);
  field.lineTo(w, h);
  field.lineTo(w, 0);
  field.closeSubpath();

  QLinearGradient deep(330, 0, w, h);
  deep.setColorAt(0.0, kSea);
  deep.setColorAt(0.45, kDeep);
  deep.setColorAt(1.0, kInk);
  p.setPen(Qt::NoPen);
  p.setBrush(deep);
  p.drawPath(field);

  // Light bands drifting across the dark field.
  p.save();
  p.setClipPath(field);
  for (int i = 0; i < 3; ++i) {
    QPainterPath band;
    const qreal y0 = 70 + i * 95;
    band.moveTo(300, y0 + 60);
    band.cubicTo(420, y0 - 30, 520, y0 + 90, w + 20, y0 - 10);
    band.lineTo(w + 20, y0 + 30 + i * 6);
    band.cubicTo(520, y0 + 140, 420, y0 + 30, 300, y0 + 120);
    band.closeSubpath();
    QLinearGradient fade(300, 0, w, 0);
    fade.setColorAt(0.0, WithAlpha(kAqua, 0));
    fade.setColorAt(0.5, WithAlpha(kAqua, 26 - i * 6));
    fade.setColorAt(1.0, WithAlpha(kAqua, 6));
    p.setBrush(fade);
    p.drawPath(band);
  }
  // The mark's folded V as a faint watermark in the field's lower corner,
  // below the status texts and the progress bar.
  {
    const QPointF left(498, 300), bottom(560, 392), right(622, 300);
    QPen wide(QColor(255, 255, 255, 8), 26, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(wide);
    p.drawLine(left, bottom);
    wide.setColor(QColor(255, 255, 255, 13));
    p.setPen(wide);
    p.drawLine(bottom, right);
    p.setPen(Qt::NoPen);
  }
  // A glow behind the place of the status texts.
  QRadialGradient glow(470, 190, 190);
  glow.setColorAt(0.0, QColor(255, 255, 255, 22));
  glow.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.setBrush(glow);
  p.drawRect(300, 0, w - 300, h);
  p.restore();

  // An aqua edge along the curve, fading out towards the bottom.
  QPainterPath edge;
  edge.moveTo(338, 0);
  edge.cubicTo(318, 120, 314, 260, 330, h);
  QLinearGradient edgeFade(0, 0, 0, h);
  edgeFade.setColorAt(0.0, WithAlpha(kAqua, 230));
  edgeFade.setColorAt(1.0, WithAlpha(kAqua, 40));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QBrush(edgeFade), 2.5));
  p.drawPath(edge);
  return image;
}

QByteArray Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG", 9)) return {};
  return bytes;
}

void Put16(QByteArray& out, unsigned v) {
  out.append(char(v & 0xFF));
  out.append(char((v >> 8) & 0xFF));
}
void Put32(QByteArray& out, unsigned v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// An icon file whose entries are PNG images, smallest first.
QByteArray IconFile(const std::vector<QByteArray>& pngs, const std::vector<int>& sizes) {
  QByteArray out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, static_cast<unsigned>(pngs.size()));
  unsigned offset = 6 + 16 * static_cast<unsigned>(pngs.size());
  for (size_t i = 0; i < pngs.size(); ++i) {
    const unsigned side = sizes[i] >= 256 ? 0 : static_cast<unsigned>(sizes[i]);
    out.append(char(side));
    out.append(char(side));
    out.append(char(0));  // no palette
    out.append(char(0));
    Put16(out, 1);   // colour planes
    Put16(out, 32);  // bits per pixel
    Put32(out, static_cast<unsigned>(pngs[i].size()));
    Put32(out, offset);
    offset += static_cast<unsigned>(pngs[i].size());
  }
  for (const QByteArray& png : pngs)
    out.append(png);
  return out;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  // Written whole or not at all: a half-written picture must not reach the build.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    std::fprintf(stderr, "velmora-art-render: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

struct Picture {
  const char* Name;
  const char* FileName;
  const char* DataClass;
  int Width;
  int Height;
  QByteArray Bytes;
};

QByteArray EmbeddingSource(const std::vector<Picture>& pictures) {
  QByteArray src =
      "// Generated at build time by art/RenderArt.cpp; not edited by hand.\n"
      "#include <cstdint>\n#include <span>\n\n#include \"art/ProductImages.h\"\n\n"
      "namespace velmora {\nnamespace {\n\n";
  for (const Picture& pic : pictures) {
    src += "alignas(8) constexpr uint8_t k_" + QByteArray(pic.Name) + "[] = {";
    for (qsizetype i = 0; i < pic.Bytes.size(); ++i) {
      if (i % 16 == 0) src += "\n   ";
      src += " " + QByteArray::number(static_cast<uint8_t>(pic.Bytes[i])) + ",";
    }
    src += "\n};\n\n";
  }
  src +=
      "}  // namespace\n\nstd::span<const TXProductImage> ProductImages() {\n"
      "  static constexpr TXProductImage kAll[] = {\n";
  for (const Picture& pic : pictures) {
    src += "      {\"" + QByteArray(pic.Name) + "\", \"" + pic.DataClass + "\", " +
           QByteArray::number(pic.Width) + ", " + QByteArray::number(pic.Height) + ", k_" +
           pic.Name + "},\n";
  }
  src += "  };\n  return kAll;\n}\n\n}  // namespace velmora\n";
  return src;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-art-render OUTPUT_FOLDER\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]) + "/";

  const std::vector<int> iconSizes = {16, 32, 48};
  std::vector<QByteArray> iconPngs;
  for (int size : iconSizes) {
    iconPngs.push_back(Png(MarkImage(size, false)));
    if (!WriteFile(out + QString("icon_%1.png").arg(size), iconPngs.back())) return 1;
  }

  std::vector<Picture> pictures = {
      {"icon", "icon.ico", ".ico", 32, 32, IconFile(iconPngs, iconSizes)},
      {"bg", "bg.png", ".png", 624, 410, Png(Background())},
      {"logo", "logo.png", ".png", 48, 48, Png(MarkImage(48, true))},
      {"logo_x2", "logo_x2.png", ".png", 96, 96, Png(MarkImage(96, true))},
  };
  for (const Picture& pic : pictures) {
    if (pic.Bytes.isEmpty()) {
      std::fprintf(stderr, "velmora-art-render: cannot encode %s\n", pic.FileName);
      return 1;
    }
    if (!WriteFile(out + pic.FileName, pic.Bytes)) return 1;
  }
  return WriteFile(out + "ProductImagesData.cpp", EmbeddingSource(pictures)) ? 0 : 1;
}
