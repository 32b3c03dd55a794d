/*
 * Holds named pictures as stream objects in insertion order, found by linear search, and caches
 * their decoded QImage by name. AddImage drops the cached entry before replacing or appending, so
 * Picture, which decodes lazily on first request, decodes the new bytes on its next call.
 */
#include "ui/ImagesBox.h"

#include "art/ProductImages.h"
#include "store/Stream.h"
#include "ui/Images.h"

namespace velmora {

void TXImagesBox::AddImage(std::string_view name, std::string_view dataClass,
                           std::span<const uint8_t> bytes) {
  decoded_.erase(std::string(name));
  auto image = New<TXStreamObject>();
  image->SetName(std::string(name));
  image->DataClass = dataClass;
  TMemoryStream data(bytes);
  // The stream object takes its data by reading a memory stream over the given bytes.
  image->ReadData(data);
  for (auto& existing : images_) {
    if (existing->GetName() == name) {
      existing = std::move(image);
      return;
    }
  }
  images_.push_back(std::move(image));
}

const TXStreamObject* TXImagesBox::FindImage(std::string_view name) const {
  for (const auto& image : images_) {
    if (image->GetName() == name) return image.get();
  }
  return nullptr;
}

QImage TXImagesBox::Picture(std::string_view name) const {
  if (const auto it = decoded_.find(name); it != decoded_.end()) return it->second;
  const TXStreamObject* image = FindImage(name);
  QImage picture = image ? ImageFromBytes(image->DataStream().Bytes()) : QImage();
  // Misses are cached too: a name with no picture, or with bytes that do not decode, stores a null
  // image and is not retried.
  decoded_.emplace(std::string(name), picture);
  return picture;
}

std::unique_ptr<TXImagesBox> TXImagesBox::ProductImages() {
  auto box = std::make_unique<TXImagesBox>();
  // A later entry with a name already used replaces the earlier one, through AddImage.
  for (const TXProductImage& image : velmora::ProductImages())
    box->AddImage(image.Name, image.DataClass, image.Data);
  return box;
}

}  // namespace velmora
