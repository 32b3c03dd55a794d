#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velmora {

// One of the product's pictures, drawn by art/RenderArt.cpp at build time.
struct TXProductImage {
  std::string_view Name;       // "icon", "bg", "logo", "logo_x2"
  std::string_view DataClass;  // ".ico" (PNG entries of 16, 32 and 48 pixels) or ".png"
  int Width;
  int Height;
  std::span<const uint8_t> Data;
};

// The icon, the window background and the page logo at one and two times
// its size, in that order.
std::span<const TXProductImage> ProductImages();

}  // namespace velmora
