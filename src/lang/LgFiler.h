#pragma once

#include <cstdint>

#include "lang/LgHeader.h"
#include "store/Filer.h"

namespace velmora {

// The container identity of language files.
inline constexpr int32_t kLgFileKind = 100;
inline constexpr const char* kLgFileName = "Language";

// Group "Language": the project (or header) as the object block with the
// words as its entry "Words", and one item block of kind 4 per binary item.
class TXLgFilerGroup : public TXRStreamItemsFilerGroup {
  VELMORA_CLASS(TXLgFilerGroup)
 public:
  TXLgFilerGroup();
  bool FillObjectIndex() override;
  // Empties the project's words and binds the entry "Words", when present, to them.
  bool BindObjectIndex() override;
};

// Group "Languages": whole language files as stream items inside another
// container.
class TXLgsFilerGroup : public TXRStreamItemsFilerGroup {
  VELMORA_CLASS(TXLgsFilerGroup)
 public:
  TXLgsFilerGroup();
};

// Reads and writes language files. Mode 0 takes a TXLgProject (header, words
// and binary items); mode 1 a TXLgHeader, of which only the header's
// properties are read. The container must carry kind 100, the object's AppID
// and AppVer and the name "Language". A root that does not fit the mode gets
// no group, and loading or saving it fails rather than doing nothing.
class TXLgFiler : public TXRStreamFiler {
  VELMORA_CLASS(TXLgFiler)
 public:
  static constexpr int32_t kModeProject = 0;
  static constexpr int32_t kModeHeader = 1;

  void Prepare(TObject* root, int32_t mode, const TXFilerOptions& options) override;
  bool LoadGroups(TXRStream& container, IXProgress* progress) override;
  bool SaveGroups(TXRStream& container, IXProgress* progress) override;
};

// Registers the classes of language files for creation by name (with the
// store's classes that reading them needs).
void RegisterLangClasses();

}  // namespace velmora
