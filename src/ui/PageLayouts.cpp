/*
 * Builds the two page layouts shared by the wizard pages and looks up their pictures. Each
 * constructor lays out fixed geometry with placeholder styling. Setup, after the base Setup, fills
 * in the logo and title styling from the engine. EngineImage returns a null image when there is no
 * engine, no image store or no image of that name. LogoImage tries "logo_x2" first on high-density
 * screens and falls back to "logo".
 */
#include "ui/PageLayouts.h"

#include <QPalette>

#include "store/StreamObject.h"
#include "ui/Images.h"
#include "ui/ImagesBox.h"
#include "ui/Style.h"

namespace velmora {

QImage EngineImage(const TXInstallWizardEngine* engine, std::string_view name) {
  if (!engine || !engine->Images) return {};
  const TXStreamObject* image = engine->Images->FindImage(name);
  if (!image) return {};
  // Eight pages show the same logo: the images box decodes each picture once.
  if (const auto* box = dynamic_cast<const TXImagesBox*>(engine->Images)) return box->Picture(name);
  return ImageFromBytes(image->DataStream().Bytes());
}

QImage LogoImage(const TXInstallWizardEngine* engine, const QWidget& on) {
  if (on.devicePixelRatioF() > 1.0) {
    QImage large = EngineImage(engine, "logo_x2");
    if (!large.isNull()) return large;
  }
  return EngineImage(engine, "logo");
}

namespace {

// The engine's title size is in points; the window works in pixels at 96 dpi.
int TitlePixels(const TXInstallWizardEngine* engine) {
  // Points times 4/3, rounded to the nearest pixel: 16 pt gives (64 + 1) / 3 = 21, and 17 pt gives
  // 69 / 3 = 23. Without an engine the size is 21.
  return engine ? (engine->TitleFontSize * 4 + 1) / 3 : 21;
}

QWidget* Panel(QWidget* parent, const QRect& geometry, QColor color) {
  auto* panel = new QWidget(parent);
  panel->setGeometry(geometry);
  // Auto-fill paints the panel with the Window colour set just below.
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, color);
  panel->setPalette(pal);
  return panel;
}

}  // namespace

TXPictureFrame::TXPictureFrame(QWidget* owner, TXInstallWizardEngine* engine, bool withSubtitle)
    : TXCustomInstallFrame(owner, engine),
      logo_(new TXImage(this)),
      title_(new TXEffectLabel(this)) {
  logo_->setGeometry(24, 165, 48, 48);
  title_->setGeometry(86, 165, 220, 48);
  title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The size 21 is a placeholder until Setup applies the engine's size.
  title_->SetPixelSize(21, true);
  if (withSubtitle) {
    subtitle_ = new TXEffectLabel(this);
    subtitle_->setGeometry(86, 220, 208, 113);
    subtitle_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    subtitle_->setWordWrap(true);
    subtitle_->SetPixelSize(15, true);
    subtitle_->SetTextColor(Qt::black);
  }
}

void TXPictureFrame::Setup() {
  TXCustomInstallFrame::Setup();
  const TXInstallWizardEngine* engine = Engine();
  logo_->SetPicture(LogoImage(engine, *this));
  title_->SetPixelSize(TitlePixels(engine), true);
  // A fixed dark grey is used when there is no engine.
  title_->SetTextColor(engine ? ConfiguredColor(engine->TitleColor, this)
                              : QColor(0x33, 0x33, 0x33));
  title_->setText(engine ? QString::fromStdString(engine->DisplayName) : QString());
  // The subtitle is emptied on every Setup; the finish page fills it in its own init.
  if (subtitle_) subtitle_->clear();
}

void TXPictureFrame::LanguageChanged() {
  if (const TXInstallWizardEngine* engine = Engine())
    title_->setText(QString::fromStdString(engine->DisplayName));
}

TXHeaderFrame::TXHeaderFrame(QWidget* owner, TXInstallWizardEngine* engine)
    : TXCustomInstallFrame(owner, engine) {
  // When there is no engine, a fixed fallback value goes to ConfiguredColor.
  const QColor header = ConfiguredColor(engine ? engine->HeaderColor : 0xFF00000F, this);
  // The top panel takes the button colour, and the content panel below takes the configured header
  // colour.
  top_ = Panel(this, QRect(8, 8, 608, 60), palette().color(QPalette::Button));
  logo_ = new TXImage(top_);
  logo_->setGeometry(12, 4, 48, 48);
  title_ = new TXEffectLabel(top_);
  title_->setGeometry(74, 4, 511, 48);
  title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  title_->SetPixelSize(21, true);
  title_->SetTextColor(Qt::black);
  content_ = Panel(this, QRect(8, 68, 608, 302), header);
  // The pages behind the header are not see-through.
  setAutoFillBackground(true);
}

void TXHeaderFrame::Setup() {
  TXCustomInstallFrame::Setup();
  const TXInstallWizardEngine* engine = Engine();
  logo_->SetPicture(LogoImage(engine, *this));
  // The title's one-pixel shadow uses the same header colour as the content panel.
  title_->SetShadow(ConfiguredColor(engine ? engine->HeaderColor : 0xFF00000F, this), 1);
}

}  // namespace velmora
