/*
 * Implements copying between persistent objects. TPersistent::Assign hands a persistent source to
 * the source's AssignTo, which raises EConvertError unless overridden. TXPersistent passes Assign
 * to detail::RunAssign together with its state byte and clears itself after Setup. Named objects
 * mark a content-only assign so that their AssignFrom keeps the name. Changeable objects bracket
 * Assign as one change, and filerable objects copy and clear their language, text, name, Stored
 * flag and index.
 */
#include "core/Persistent.h"

#include "core/AssignProtocol.h"

namespace velmora {

const ClassInfo& TPersistent::StaticClass() {
  static const ClassInfo info = DeclareClass<TPersistent, TObject>("TPersistent").Build();
  return info;
}

// A null or non-persistent source raises at once, and a null one is named "nil" in the message.
void TPersistent::Assign(const TObject* source) {
  if (const auto* p = dynamic_cast<const TPersistent*>(source)) {
    p->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign a " + (source ? source->ClassName() : std::string("nil")) +
                      " to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* dest) const {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " + dest->ClassName());
}

const ClassInfo& TXPersistent::StaticClass() {
  static const ClassInfo info = DeclareClass<TXPersistent, TPersistent>("TXPersistent").Build();
  return info;
}

bool TXPersistent::AssignFrom(const TObject*) {
  return true;
}
// Interface sources are not handled at this level; subclasses answer true when they take one.
bool TXPersistent::AssignFromIntf(IXAssignable*) {
  return false;
}

void TXPersistent::Assign(const TObject* source) {
  detail::RunAssign(*this, state_, source);
}

void TXPersistent::AssignIntf(IXAssignable* source) {
  detail::RunAssignIntf(*this, state_, source);
}

// Clear runs after Setup, so ClearData overrides see a set-up object. A failure marks the object
// destroying and rethrows.
void TXPersistent::AfterConstruction() {
  try {
    Setup();
    Clear();
  } catch (...) {
    state_ = kStateDestroying;
    throw;
  }
  state_ = kStateAlive;
}

const ClassInfo& TXManagedPersistent::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXManagedPersistent, TXPersistent>("TXManagedPersistent").Build();
  return info;
}

const ClassInfo& TXNamedPersistent::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXNamedPersistent, TXManagedPersistent>("TXNamedPersistent").Build();
  return info;
}

// The flag is set before Assign, so AssignFrom and AssignFromIntf skip the name.
void TXNamedPersistent::AssignContent(const TObject* source) {
  BeginContentAssign();
  Assign(source);
}

void TXNamedPersistent::AssignContentIntf(IXAssignable* source) {
  BeginContentAssign();
  AssignIntf(source);
}

// A named source gives its Name and any other IXNameable gives GetName(); other sources leave the
// name unchanged.
bool TXNamedPersistent::AssignFrom(const TObject* source) {
  if (AssigningContent()) return true;
  if (const auto* named = dynamic_cast<const TXNamedPersistent*>(source)) {
    Name = named->Name;
  } else if (const auto* nameable = dynamic_cast<const IXNameable*>(source)) {
    Name = nameable->GetName();
  }
  return true;
}

bool TXNamedPersistent::AssignFromIntf(IXAssignable* source) {
  const auto* nameable = dynamic_cast<const IXNameable*>(source);
  if (!nameable) return false;
  if (!AssigningContent()) Name = nameable->GetName();
  return true;
}

const ClassInfo& TXLocalizedPersistent::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXLocalizedPersistent, TXNamedPersistent>("TXLocalizedPersistent").Build();
  return info;
}

const ClassInfo& TXChangeablePersistent::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXChangeablePersistent, TXPersistent>("TXChangeablePersistent").Build();
  return info;
}

// Only the outermost BeginChange fires Changing. EndChange clamps the level at 0, so Begin, Begin,
// End, End gives one Changing and one Changed.
void TXChangeablePersistent::BeginChange() {
  if (++changeLevel_ == 1) Changing();
}

void TXChangeablePersistent::EndChange() {
  if (--changeLevel_ <= 0) {
    changeLevel_ = 0;
    Changed();
  }
}

// The End guard calls EndChange even when the assign throws, keeping the change level balanced.
void TXChangeablePersistent::Assign(const TObject* source) {
  BeginChange();
  struct End {
    TXChangeablePersistent& self;
    ~End() { self.EndChange(); }
  } end{*this};
  TXPersistent::Assign(source);
}

const ClassInfo& TXFilerableObject::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXFilerableObject, TXPersistent>("TXFilerableObject").Build();
  return info;
}

// Fields are copied only from a filerable source; any source still reaches the inherited hook.
bool TXFilerableObject::AssignFrom(const TObject* source) {
  if (const auto* src = dynamic_cast<const TXFilerableObject*>(source)) {
    LgID = src->LgID;
    Text = src->Text;
    Name = src->Name;
    Stored = src->Stored;
    Index = src->Index;
  }
  return TXPersistent::AssignFrom(source);
}

void TXFilerableObject::ClearData() {
  TXPersistent::ClearData();
  LgID = 0;
  Text.clear();
  Name.clear();
  Stored = true;
  Index = -1;
}

// Stored and Index do not count toward emptiness.
bool TXFilerableObject::IsEmpty() const {
  return Name.empty() && Text.empty() && LgID == 0;
}

const ClassInfo& TXLgObject::StaticClass() {
  static const ClassInfo info = DeclareClass<TXLgObject, TXFilerableObject>("TXLgObject").Build();
  return info;
}

// Replaces the 0 the base sets with 9.
void TXLgObject::ClearData() {
  TXFilerableObject::ClearData();
  LgID = 9;
}

}  // namespace velmora
