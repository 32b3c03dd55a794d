#pragma once

#include <QWidget>

#include "ui/CustomFrame.h"
#include "ui/EffectLabel.h"
#include "ui/ImageBox.h"

namespace velmora {

// The engine's picture of that name, or a null image.
QImage EngineImage(const TXInstallWizardEngine* engine, std::string_view name);
// The page logo: "logo", or "logo_x2" on a screen of more than one pixel per point.
QImage LogoImage(const TXInstallWizardEngine* engine, const QWidget& on);

// Welcome, working and finish pages: the logo and the product's name over the
// window's background picture (the frame itself is transparent).
class TXPictureFrame : public TXCustomInstallFrame {
 public:
  TXPictureFrame(QWidget* owner, TXInstallWizardEngine* engine, bool withSubtitle);

  TXImage* LogoBox() const { return logo_; }
  TXEffectLabel* MainTitle() const { return title_; }
  // None on the welcome page.
  TXEffectLabel* MainSubTitle() const { return subtitle_; }

 protected:
  void Setup() override;
  void LanguageChanged() override;

 private:
  TXImage* logo_;
  TXEffectLabel* title_;
  TXEffectLabel* subtitle_ = nullptr;
};

// Components, folder, icons and start pages: a top panel with the logo and
// the page's title, and the page's controls on the content panel below.
class TXHeaderFrame : public TXCustomInstallFrame {
 public:
  TXHeaderFrame(QWidget* owner, TXInstallWizardEngine* engine);

  QWidget* TopPanel() const { return top_; }
  QWidget* ContentPanel() const { return content_; }
  TXEffectLabel* MainTitle() const { return title_; }

 protected:
  void Setup() override;

 private:
  QWidget* top_;
  TXImage* logo_;
  TXEffectLabel* title_;
  QWidget* content_;
};

}  // namespace velmora
