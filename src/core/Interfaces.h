#pragma once

#include <cstdint>
#include <string>

namespace velmora {

class TObject;

// Base of every interface. Counting is the implementing object's business: a
// counted object (modes 1 and 2) dies with its last reference, an uncounted
// one (mode 0) answers -1 and is freed by its owner.
class IInterface {
 public:
  virtual ~IInterface() = default;
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
};

class IXThreadable : public virtual IInterface {
 public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

class IXAssignable : public virtual IInterface {
 public:
  virtual void Assign(const TObject* source) = 0;
  virtual void AssignIntf(IXAssignable* source) = 0;
};

class IXNameable : public virtual IXAssignable {
 public:
  virtual std::string GetName() const = 0;
  virtual void SetName(const std::string& name) = 0;
  // Copies everything but the name.
  virtual void AssignContent(const TObject* source) = 0;
  virtual void AssignContentIntf(IXAssignable* source) = 0;
};

// Kept for the object model's shape; nothing in the system gives it an effect.
class IXSerializable : public virtual IInterface {
 public:
  virtual void Serialize() {}
  virtual void Deserialize() {}
};

// Told by the filer whether the object's data is being stored.
class IXDataStorable : public virtual IInterface {
 public:
  virtual void SetDataStoring(bool storing) = 0;
};

class IXLocalizable : public virtual IInterface {
 public:
  virtual uint32_t GetLgID() const = 0;
  virtual void SetLgID(uint32_t lgid) = 0;
};

}  // namespace velmora
