/*
 * Defines how language objects are stored in a stream container: one filer group whose index
 * carries a single "Words" data entry bound to a project's Words stream. TXLgFiler::Prepare sets
 * the group up by mode. Project mode binds it to the project and its binary items; header mode
 * binds only the header and excludes the object index. A root that does not fit the mode gets no
 * group, and LoadGroups and SaveGroups then fail with an error that names the mode.
 */
#include "lang/LgFiler.h"

#include <string>

#include "core/ErrorState.h"
#include "store/ObjectText.h"

namespace velmora {

const ClassInfo& TXLgFilerGroup::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXLgFilerGroup, TXRStreamItemsFilerGroup>("TXLgFilerGroup").Build();
  return info;
}

TXLgFilerGroup::TXLgFilerGroup() {
  Name = kLgFileName;
  ItemBlockKind = 4;
}

bool TXLgFilerGroup::FillObjectIndex() {
  // Only a project gets the "Words" entry; a header object stores no words.
  if (auto* project = dynamic_cast<TXLgProject*>(Object))
    Index().DataIndex().AddEntry("Words", "", 0)->BindStream(&project->Words());
  return true;
}

bool TXLgFilerGroup::BindObjectIndex() {
  if (auto* project = dynamic_cast<TXLgProject*>(Object)) {
    // Cleared before binding so that a load does not append to earlier words; without a "Words"
    // entry in the container, the project's words stay empty.
    project->Words().Clear();
    if (TXDataIndexItem* entry = Index().DataIndex().Find("Words"))
      entry->BindStream(&project->Words());
  }
  return true;
}

const ClassInfo& TXLgsFilerGroup::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXLgsFilerGroup, TXRStreamItemsFilerGroup>("TXLgsFilerGroup").Build();
  return info;
}

TXLgsFilerGroup::TXLgsFilerGroup() {
  Name = "Languages";
}

const ClassInfo& TXLgFiler::StaticClass() {
  static const ClassInfo info = DeclareClass<TXLgFiler, TXRStreamFiler>("TXLgFiler").Build();
  return info;
}

void TXLgFiler::Prepare(TObject* root, int32_t mode, const TXFilerOptions& options) {
  TXRStreamFiler::Prepare(root, mode, options);
  auto* header = dynamic_cast<TXLgHeader*>(root);
  auto* project = dynamic_cast<TXLgProject*>(root);
  // Project mode needs a TXLgProject root and header mode a TXLgHeader root; any other mode never
  // fits.
  const bool fits = mode == kModeProject ? project != nullptr : mode == kModeHeader && header;
  // Without a group the identity stays open, so that the load or save fails
  // for its real reason rather than a header mismatch.
  Identity = {};
  if (!fits) return;
  // The expected identity carries the root's AppID and AppVer, which callers set before loading or
  // saving.
  Identity = {
      1, kLgFileKind, static_cast<int32_t>(header->AppID), static_cast<int32_t>(header->AppVer), 0,
      0, kLgFileName};
  if (mode == kModeProject) {
    AddFilerGroup<TXLgFilerGroup>(&project->BinaryItems(), project);
  } else {
    // Excluding the object index keeps a header-mode load from reading the words.
    AddFilerGroup<TXLgFilerGroup>(nullptr, header)->LoadOptions.Exclude(foObjectIndex);
  }
}

bool TXLgFiler::LoadGroups(TXRStream& container, IXProgress* progress) {
  if (Groups().empty()) {
    // Reached when Prepare added no group, i.e. the mode and the root object did not fit.
    SetError(errc::ReadFailed, 0,
             "language filer: mode " + std::to_string(Mode) + " cannot read into this object");
    return false;
  }
  return TXRStreamFiler::LoadGroups(container, progress);
}

bool TXLgFiler::SaveGroups(TXRStream& container, IXProgress* progress) {
  if (Groups().empty()) {
    SetError(errc::WriteFailed, 0,
             "language filer: mode " + std::to_string(Mode) + " cannot write this object");
    return false;
  }
  return TXRStreamFiler::SaveGroups(container, progress);
}

void RegisterLangClasses() {
  RegisterObjectTextClasses();
  RegisterStreamObjectClasses();
  RegisterFilerClasses();
  // The object-text, stream-object and filer classes are registered before the language classes.
  for (const ClassInfo* c :
       {&TXBI::StaticClass(), &TXBCollection::StaticClass(), &TXLgHeader::StaticClass(),
        &TXLgProject::StaticClass(), &TXLgFilerGroup::StaticClass(),
        &TXLgsFilerGroup::StaticClass(), &TXLgFiler::StaticClass()}) {
    RegisterClass(*c);
  }
}

}  // namespace velmora
