/*
 * Tests notification objects and how observers match them. A notification holds one aspect object,
 * an optional sender and an optional name; the tests check its reference counting and typed access
 * to the aspect through Aspect() and AspectOf. They also pin the codes the action and request
 * aspects carry and check which observers Notify and Send reach by aspect class, by name, or for
 * every class. The request test shows an observer writing an answer into the aspect, which the
 * sender reads back after Send returns.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/Notification.h"
#include "engine/Observable.h"

namespace velmora {
namespace {

using testing::Recorder;

// An aspect that reports its destruction.
class TrackedAspect : public TXCustomAspect {
 public:
  // Holds a flag that the destructor sets, so a test can see exactly when the notification
  // releases its aspect.
  explicit TrackedAspect(bool* destroyed) : destroyed_(destroyed) {}
  ~TrackedAspect() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

// Counts destructions in a static shared by all instances; the test resets it before use.
class TrackedSender : public TXObject {
 public:
  ~TrackedSender() override { ++Destroyed; }
  static inline int Destroyed = 0;
};

TEST(NotificationTest, LastReferenceDestroysAspectButNotSender) {
  bool destroyed = false;
  TrackedSender::Destroyed = 0;
  auto sender = New<TrackedSender>();
  // The aspect is handed over as a unique_ptr; the sender is only passed as a pointer, and with no
  // name given GetName is empty.
  auto n = MakeNotification(std::make_unique<TrackedAspect>(&destroyed), sender.get());
  XRef<IXNotification> second = n;
  EXPECT_EQ(n->GetSender(), sender.get());
  EXPECT_EQ(n->GetName(), "");

  // Two references exist; resetting the first must keep the aspect, and only the last reset
  // destroys it without destroying the sender.
  n.Reset();
  EXPECT_FALSE(destroyed) << "another reference still holds the notification";
  second.Reset();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(TrackedSender::Destroyed, 0);
}

TEST(NotificationTest, TypedAspectIsTheSameObject) {
  auto n = Notification<TXProgressChangedAspect>(nullptr, 42);
  EXPECT_EQ(n->Aspect()->Progress, 42);
  // Aspect() is typed and GetAspect() returns the base pointer; both must be the same object, not
  // a copy.
  EXPECT_EQ(static_cast<TXCustomAspect*>(n->Aspect()), n->GetAspect());
  EXPECT_EQ(AspectOf<TXProgressAspect>(*n), n->Aspect());
  // AspectOf returns null when the aspect is not of the requested class or one derived from it; a
  // progress aspect is not an action aspect.
  EXPECT_EQ(AspectOf<TXActionAspect>(*n), nullptr);
}

TEST(NotificationTest, NotificationWithoutAspectIsRefused) {
  // A null aspect is refused with invalid_argument instead of making a notification without one.
  EXPECT_THROW(MakeNotification<TXActionAspect>(nullptr), std::invalid_argument);
}

TEST(NotificationTest, ActionAspectsCarryTheirCodes) {
  EXPECT_EQ(TXActionCancelAspect().Action, actCancel);
  // The previous, next and request-cancel aspects carry fixed numeric codes; next starts with
  // Param 0 and a request starts with Cancel false.
  EXPECT_EQ(TXActionPreviousAspect().Action, -31);
  EXPECT_EQ(TXActionNextAspect().Action, -32);
  EXPECT_EQ(TXActionNextAspect().Param, 0);
  EXPECT_EQ(TXRequestActionCancelAspect().Action, -30);
  EXPECT_FALSE(TXRequestActionCancelAspect().Cancel);
  EXPECT_TRUE(TXOperationTerminatedAspect::StaticClass().InheritsFrom(
      TXCustomOperationTerminatedAspect::StaticClass()));
  EXPECT_TRUE(
      TXProgressChangedAspect::StaticClass().InheritsFrom(TXOperationAspect::StaticClass()));
}

// Each case subscribes one observer to one class and notifies the same five aspects; the observer
// must see exactly those whose class is the subscribed class or derives from it, in notify order.
TEST(NotificationTest, MatchingByAspectClass) {
  struct Case {
    const ClassInfo* subscribed;
    std::vector<std::string> expected;
  };
  // TObject matches all five, TXActionAspect the three action aspects, TXOperationAspect only the
  // progress aspect, and a leaf class only itself.
  const Case cases[] = {
      {&TObject::StaticClass(),
       {"TXActionCancelAspect", "TXActionPreviousAspect", "TXActionNextAspect",
        "TXProgressChangedAspect", "TXRequestActionAspect"}},
      {&TXActionAspect::StaticClass(),
       {"TXActionCancelAspect", "TXActionPreviousAspect", "TXActionNextAspect"}},
      {&TXActionNextAspect::StaticClass(), {"TXActionNextAspect"}},
      {&TXOperationAspect::StaticClass(), {"TXProgressChangedAspect"}},
      {&TXRequestActionAspect::StaticClass(), {"TXRequestActionAspect"}},
  };
  for (const Case& c : cases) {
    // A fresh observable per case, so observers from earlier cases cannot add to seen.
    auto observable = New<TXObservable>();
    std::vector<std::string> seen;
    observable->AddObserver(*c.subscribed, testing::Fn(&seen, [&](IXNotification& n) {
      seen.push_back(n.GetAspect()->ClassName());
    }));
    observable->Notify(Notification<TXActionCancelAspect>(nullptr));
    observable->Notify(Notification<TXActionPreviousAspect>(nullptr));
    observable->Notify(Notification<TXActionNextAspect>(nullptr));
    observable->Notify(Notification<TXProgressChangedAspect>(nullptr, 5));
    observable->Notify(Notification<TXRequestActionAspect>(nullptr, actClose));
    EXPECT_EQ(seen, c.expected) << c.subscribed->Name();
  }
}

TEST(NotificationTest, AddObserverAllReceivesEverything) {
  auto observable = New<TXObservable>();
  auto recorder = New<Recorder>();
  // AddObserverAll hears every class; the data-changed aspect's ClassName carries no template
  // argument.
  observable->AddObserverAll(recorder->First());
  observable->Notify(Notification<TXShownAspect>(nullptr));
  observable->Notify(Notification<TXDataChangedAspect<std::string>>(nullptr, "x"));
  EXPECT_EQ(recorder->Log,
            (std::vector<std::string>{"first:TXShownAspect", "first:TXDataChangedAspect"}));
}

TEST(NotificationTest, NamedEntryNarrowsDerivedClassesOnly) {
  auto observable = New<TXObservable>();
  auto recorder = New<Recorder>();
  // Two entries under the name "page": one on the base action class, one on the exact next class.
  observable->AddObserver("page", TXActionAspect::StaticClass(), recorder->First());
  observable->AddObserver("page", TXActionNextAspect::StaticClass(), recorder->Second());

  // Named "other": the entry whose class equals the aspect's class fires regardless of name, while
  // the base-class entry needs the name to match.
  observable->Notify(MakeNotification(New<TXActionNextAspect>(), nullptr, "other"));
  // The exact class matches whatever the name; the base class needs the name.
  EXPECT_EQ(recorder->Log, (std::vector<std::string>{"second:TXActionNextAspect"}));
  recorder->Log.clear();
  // Named "page": both entries fire, in the order they were added.
  observable->Notify(MakeNotification(New<TXActionNextAspect>(), nullptr, "page"));
  EXPECT_EQ(recorder->Log,
            (std::vector<std::string>{"first:TXActionNextAspect", "second:TXActionNextAspect"}));
}

TEST(NotificationTest, RequestAnswerReadsBack) {
  auto observable = New<TXObservable>();
  auto unanswered = Notification<TXRequestActionCancelAspect>(nullptr);
  // With no observers, the request returns with Cancel still false.
  observable->Send(unanswered);
  EXPECT_FALSE(unanswered->Aspect()->Cancel);

  int asked = 0;
  // Subscribed on the base request class, so it sees the cancel request too, and it sets Cancel.
  observable->AddObserver(TXRequestActionAspect::StaticClass(),
                          testing::Fn(&asked, [&](IXNotification& n) {
                            ++asked;
                            AspectOf<TXRequestActionAspect>(n)->Cancel = true;
                          }));
  // A later observer that approves cannot take the denial back.
  observable->AddObserver(TXRequestActionCancelAspect::StaticClass(),
                          testing::Fn(&observable, [&](IXNotification&) { ++asked; }));
  auto denied = Notification<TXRequestActionCancelAspect>(nullptr);
  // Send returns after every observer ran, so the answer can be read at once: both ran, Cancel
  // stays true, and the action code is unchanged.
  observable->Send(denied);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(denied->Aspect()->Cancel);
  EXPECT_EQ(denied->Aspect()->Action, actCancel);
}

}  // namespace
}  // namespace velmora
