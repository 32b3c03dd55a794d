/*
 * Tests TXServiceManager's two registries: reference-counted services looked up by interface type,
 * and owned objects looked up by class. A service is released when another replaces it or when the
 * manager is freed. An object is freed on unregister, on a new registration under the same class,
 * and with the manager. An object registered under a base class is also found by its own class.
 */
#include <gtest/gtest.h>

#include "engine/ServiceManager.h"

namespace velmora {
namespace {

class IGreeter : public virtual IInterface {
 public:
  virtual std::string Greet() const = 0;
};
class IUnrelated : public virtual IInterface {};

// Counts live instances in Alive, so a test can see when the manager lets go of a service.
class Greeter : public TXManagedObject, public virtual IGreeter {
 public:
  explicit Greeter(std::string text) : TXManagedObject(RefMode::Atomic), text_(std::move(text)) {
    ++Alive;
  }
  ~Greeter() override { --Alive; }
  std::string Greet() const override { return text_; }
  static inline int Alive = 0;

 private:
  std::string text_;
};

class BaseService : public TXObject {
 public:
  BaseService() { ++Alive; }
  ~BaseService() override { --Alive; }
  static inline int Alive = 0;
};
class DerivedService : public BaseService {};

TEST(ServiceManagerTest, ServicesByInterfaceIdentity) {
  auto manager = New<TXServiceManager>("core");
  EXPECT_EQ(manager->Name, "core");
  EXPECT_FALSE(manager->GetService<IGreeter>()) << "never registered";

  // The NewCounted temporary dies at the end of each statement, so the manager's reference is what
  // keeps a greeter alive; replacing the first releases it, leaving 1.
  manager->RegisterService<IGreeter>(NewCounted<Greeter>("first").get());
  manager->RegisterService<IGreeter>(NewCounted<Greeter>("second").get());
  EXPECT_EQ(Greeter::Alive, 1) << "the replaced service was released";
  ASSERT_TRUE(manager->GetService<IGreeter>());
  EXPECT_EQ(manager->GetService<IGreeter>()->Greet(), "second");

  // A null registration is accepted and reads back as no service.
  manager->RegisterService<IUnrelated>(nullptr);
  EXPECT_FALSE(manager->GetService<IUnrelated>()) << "an empty registration";

  manager.reset();
  EXPECT_EQ(Greeter::Alive, 0);
}

TEST(ServiceManagerTest, DerivedObjectUnderBothTypesFreedOnUnregister) {
  BaseService::Alive = 0;
  auto manager = New<TXServiceManager>();
  // Registered under BaseService, the derived object is found under both classes as the same
  // pointer.
  auto* object = manager->RegisterObject<BaseService>(New<DerivedService>());
  EXPECT_EQ(manager->FindObject<BaseService>(), object);
  EXPECT_EQ(manager->FindObject<DerivedService>(), object);

  manager->UnregisterObject<BaseService>();
  EXPECT_EQ(BaseService::Alive, 0);
  EXPECT_EQ(manager->FindObject<BaseService>(), nullptr);
  EXPECT_EQ(manager->FindObject<DerivedService>(), nullptr);
  // Unregistering when nothing is registered does nothing.
  manager->UnregisterObject<BaseService>();
}

TEST(ServiceManagerTest, SecondRegistrationFreesTheFirst) {
  BaseService::Alive = 0;
  auto manager = New<TXServiceManager>();
  manager->RegisterObject<BaseService>(New<BaseService>());
  // A second registration under the same class frees the first object: one stays alive.
  auto* second = manager->RegisterObject<BaseService>(New<BaseService>());
  EXPECT_EQ(BaseService::Alive, 1);
  EXPECT_EQ(manager->FindObject<BaseService>(), second);
  manager.reset();
  EXPECT_EQ(BaseService::Alive, 0);
}

TEST(ServiceManagerTest, ReRegisteringTheAliasedClassLeavesNoDanglingEntry) {
  BaseService::Alive = 0;
  auto manager = New<TXServiceManager>();
  manager->RegisterObject<BaseService>(New<DerivedService>());
  // Registering under DerivedService frees the object that was found under that class, and the
  // BaseService entry that held it is removed instead of pointing at freed memory.
  auto* replacement = manager->RegisterObject<DerivedService>(New<DerivedService>());
  EXPECT_EQ(BaseService::Alive, 1);
  EXPECT_EQ(manager->FindObject<DerivedService>(), replacement);
  EXPECT_EQ(manager->FindObject<BaseService>(), nullptr) << "its object was freed";

  // An object registered under its own class keeps that place.
  manager->RegisterObject<BaseService>(New<DerivedService>());
  // A new object under BaseService does not take the DerivedService lookup from replacement, which
  // was registered under its own class; both objects stay alive.
  EXPECT_EQ(manager->FindObject<DerivedService>(), replacement);
  EXPECT_EQ(BaseService::Alive, 2);
}

}  // namespace
}  // namespace velmora
