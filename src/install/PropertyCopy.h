#pragma once

#include "core/ClassInfo.h"
#include "core/Object.h"

namespace velmora {

// Copies the simple published properties that `cls` itself declares (not its
// bases') from `src` to `dest`; both must be of `cls` or a descendant.
inline void CopyClassProperties(TObject& dest, const TObject& src, const ClassInfo& cls) {
  for (const PropertyInfo& p : cls.OwnProperties()) {
    if (p.Kind() == PropertyKind::Object || p.Kind() == PropertyKind::Stream) continue;
    if (!p.IsReadOnly()) p.Set(dest, p.Get(src));
  }
}

}  // namespace velmora
