#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/Object.h"

namespace velmora {

// Raised when an object cannot take the value of an unrelated source.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The persistent base: copying one object from another. Without a handler of
// its own it hands the copy to the source, which refuses it.
class TPersistent : public TObject {
  VELMORA_CLASS(TPersistent)
 public:
  virtual void Assign(const TObject* source);

 protected:
  // Called on the source by a target that cannot copy it; raises EConvertError.
  virtual void AssignTo(TPersistent* dest) const;
};

// Persistent object with a life state, clearing and the assignment protocol.
class TXPersistent : public TPersistent {
  VELMORA_CLASS(TXPersistent)
 public:
  uint8_t State() const { return state_; }

  virtual void Setup() {}
  // Copies this class's own fields from `source`, then calls the inherited
  // hook; true when handled. Unrelated sources are silently handled.
  virtual bool AssignFrom(const TObject* source);
  virtual bool AssignFromIntf(IXAssignable* source);
  virtual void Clear() { ClearData(); }
  virtual void ClearData() {}
  virtual bool IsEmpty() const { return true; }
  virtual void Lock() { monitor_.Enter(); }
  virtual void Unlock() { monitor_.Leave(); }

  void Assign(const TObject* source) override;
  void AssignIntf(IXAssignable* source);

  void AfterConstruction() override;

 protected:
  bool AssigningContent() const { return (state_ & kStateAssigningContent) != 0; }
  void BeginContentAssign() { state_ |= kStateAssigningContent; }

 private:
  uint8_t state_ = kStateConstructing;
  Monitor monitor_;
};

// Persistent object that can be handed out as (uncounted) interfaces.
class TXManagedPersistent : public TXPersistent,
                            public virtual IXThreadable,
                            public virtual IXSerializable,
                            public virtual IXAssignable {
  VELMORA_CLASS(TXManagedPersistent)
 public:
  // Persistent objects are owned explicitly: their interfaces are borrowed.
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }
  void Lock() override { TXPersistent::Lock(); }
  void Unlock() override { TXPersistent::Unlock(); }
  void Assign(const TObject* source) override { TXPersistent::Assign(source); }
  void AssignIntf(IXAssignable* source) override { TXPersistent::AssignIntf(source); }
};

class TXNamedPersistent : public TXManagedPersistent, public virtual IXNameable {
  VELMORA_CLASS(TXNamedPersistent)
 public:
  std::string Name;  // published by descendants that store it

  std::string GetName() const override { return Name; }
  void SetName(const std::string& name) override { Name = name; }
  void Assign(const TObject* source) override { TXManagedPersistent::Assign(source); }
  void AssignIntf(IXAssignable* source) override { TXManagedPersistent::AssignIntf(source); }
  void AssignContent(const TObject* source) override;
  void AssignContentIntf(IXAssignable* source) override;

  bool AssignFrom(const TObject* source) override;
  bool AssignFromIntf(IXAssignable* source) override;
};

// The language identifier that localized objects and items add to their
// base: copied from a source of the same family, 0 after clearing.
template <class Base>
class TXLocalizedFields : public Base, public virtual IXLocalizable {
 public:
  using Base::Base;
  uint32_t LgID = 0;

  uint32_t GetLgID() const override { return LgID; }
  void SetLgID(uint32_t lgid) override { LgID = lgid; }
  bool AssignFrom(const TObject* source) override {
    if (const auto* loc = dynamic_cast<const TXLocalizedFields*>(source)) SetLgID(loc->LgID);
    return Base::AssignFrom(source);
  }
  void ClearData() override {
    Base::ClearData();
    LgID = 0;
  }
};

class TXLocalizedPersistent : public TXLocalizedFields<TXNamedPersistent> {
  VELMORA_CLASS(TXLocalizedPersistent)
};

// Brackets changes: Changing when the first change starts, Changed when the
// last one ends. Assign is one change.
class TXChangeablePersistent : public TXPersistent {
  VELMORA_CLASS(TXChangeablePersistent)
 public:
  void BeginChange();
  void EndChange();
  int32_t ChangeLevel() const { return changeLevel_; }
  void Assign(const TObject* source) override;

 protected:
  virtual void Changing() {}
  virtual void Changed() {}

 private:
  int32_t changeLevel_ = 0;
};

// Object with a language, a text, a name, a Stored flag and an index, as the
// lists of the install script hold them.
class TXFilerableObject : public TXPersistent, public virtual IXLocalizable {
  VELMORA_CLASS(TXFilerableObject)
 public:
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }

  uint32_t LgID = 0;
  std::string Text;
  std::string Name;
  bool Stored = true;
  int32_t Index = -1;

  uint32_t GetLgID() const override { return LgID; }
  void SetLgID(uint32_t lgid) override { LgID = lgid; }
  bool AssignFrom(const TObject* source) override;
  void ClearData() override;
  bool IsEmpty() const override;
};

// The language of a list; English (9) after clearing.
class TXLgObject : public TXFilerableObject {
  VELMORA_CLASS(TXLgObject)
 public:
  void ClearData() override;
};

}  // namespace velmora
