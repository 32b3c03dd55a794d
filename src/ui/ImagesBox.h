#pragma once

#include <QImage>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/StreamObject.h"
#include "wizard/InstallWizardEngine.h"

namespace velmora {

// Named pictures as stream objects: the product's images that the engine
// points at (the window's icon and background, the page logo).
class TXImagesBox : public IXImageCollection {
 public:
  // Adds (or replaces) the picture of that name.
  void AddImage(std::string_view name, std::string_view dataClass, std::span<const uint8_t> bytes);
  const TXStreamObject* FindImage(std::string_view name) const override;
  // The picture decoded (once; a null image when there is none or it does
  // not decode). Main thread only.
  QImage Picture(std::string_view name) const;
  size_t Count() const { return images_.size(); }

  // The product's pictures, drawn at build time: "icon", "bg", "logo", "logo_x2".
  static std::unique_ptr<TXImagesBox> ProductImages();

 private:
  std::vector<std::unique_ptr<TXStreamObject>> images_;
  mutable std::map<std::string, QImage, std::less<>> decoded_;
};

}  // namespace velmora
