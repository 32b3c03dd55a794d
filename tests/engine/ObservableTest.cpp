/*
 * Tests TXObservable's observer list and the way it delivers notifications. The list tracks the
 * depth of nested dispatches: removing an entry during a dispatch leaves a dead entry that Size
 * still counts, and only the outermost dispatch purges it on normal exit; a throwing handler
 * leaves it for the next dispatch. Entries added during a dispatch first fire on the next one.
 * Further cases cover the removal variants, delivery without an owning engine, dropping queued
 * notifications when an observable moves to another engine or is freed, undeliverable queued
 * messages, and gears found by exact name.
 */
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "EngineTestSupport.h"
#include "engine/Engine.h"
#include "engine/Observable.h"

namespace velmora {
namespace {

using testing::Fn;
using testing::Recorder;

// A sender-less action-next notification, used where the aspect class does not matter.
XRef<IXNotification> Next() {
  return Notification<TXActionNextAspect>(nullptr);
}

TEST(ObservableTest, RemovalAndAdditionDuringDispatch) {
  auto observable = New<TXObservable>();
  auto recorder = New<Recorder>();
  std::vector<std::string> log;
  int late = 0;
  // Keyed by &late, so each copy of this handler is the same observer entry.
  const TXHandler lateHandler = Fn(&late, [&](IXNotification&) { ++late; });
  // Added first, so it runs before the recorder: it removes the recorder's entry before its turn
  // and adds lateHandler within the same dispatch.
  observable->AddObserverAll(Fn(&log, [&](IXNotification&) {
    log.push_back("remover");
    observable->RemoveObserver(TObject::StaticClass(), recorder->First());
    observable->AddObserverAll(lateHandler);
  }));
  observable->AddObserverAll(recorder->First());

  observable->Notify(Next());
  EXPECT_TRUE(recorder->Log.empty()) << "removed before its turn";
  EXPECT_EQ(late, 0) << "added during the dispatch";
  // After the outermost dispatch the recorder's dead entry is purged and lateHandler is in: the
  // first handler plus lateHandler make 2.
  EXPECT_EQ(observable->Observers().Size(), 2u) << "the dead entry is purged";

  observable->Notify(Next());
  EXPECT_EQ(late, 1);
  EXPECT_TRUE(recorder->Log.empty());
}

TEST(ObservableTest, RemoveAndReAddDuringDispatchLeavesOneLiveEntry) {
  auto observable = New<TXObservable>();
  auto recorder = New<Recorder>();
  bool once = false;
  observable->AddObserverAll(recorder->First());
  observable->AddObserverAll(Fn(&once, [&](IXNotification&) {
    // std::exchange returns the old flag and sets it, so the body runs only on the first dispatch.
    if (std::exchange(once, true)) return;
    // The recorder already ran in this dispatch; its entry is removed, then added twice, and the
    // duplicate add is ignored, leaving one live entry that does not fire again in this pass.
    observable->RemoveObserverObject(recorder.get());
    observable->AddObserverAll(recorder->First());
    observable->AddObserverAll(recorder->First());
  }));

  observable->Notify(Next());
  EXPECT_EQ(recorder->Log.size(), 1u);
  EXPECT_EQ(observable->Observers().Count(), 2u);
  EXPECT_EQ(observable->Observers().Size(), 2u);

  observable->Notify(Next());
  // Called once per dispatch, not once per add.
  EXPECT_EQ(recorder->Log.size(), 2u) << "called once per dispatch";
}

TEST(ObservableTest, NestedDispatchDoesNotPurgeOutermostDoes) {
  auto observable = New<TXObservable>();
  auto recorder = New<Recorder>();
  int depth = 0;
  size_t sizeAfterNested = 0;
  observable->AddObserverAll(recorder->First());
  // Runs after the recorder, removes its entry and notifies again from inside; after the nested
  // Notify returns the outer dispatch is still active, so Depth is 1 and the dead entry is still
  // counted by Size.
  observable->AddObserver(TXActionNextAspect::StaticClass(), Fn(&depth, [&](IXNotification&) {
                            observable->RemoveObserverMethod(recorder->First());
                            ++depth;
                            observable->Notify(Notification<TXShownAspect>(nullptr));
                            EXPECT_EQ(observable->Observers().Depth(), 1);
                            sizeAfterNested = observable->Observers().Size();
                          }));

  observable->Notify(Next());
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(sizeAfterNested, 2u) << "the nested dispatch kept the dead entry";
  // The outer dispatch purged on exit, leaving only this handler's entry.
  EXPECT_EQ(observable->Observers().Size(), 1u);
  EXPECT_EQ(recorder->Log, (std::vector<std::string>{"first:TXActionNextAspect"}));
}

TEST(ObservableTest, HandlerErrorPropagatesAndLeavesListConsistent) {
  auto observable = New<TXObservable>();
  auto recorder = New<Recorder>();
  bool fail = true;
  // Removes the recorder's entry before its turn, then throws while the dispatch is still under
  // way.
  observable->AddObserverAll(Fn(&fail, [&](IXNotification&) {
    observable->RemoveObserverObject(recorder.get());
    if (fail) throw std::runtime_error("handler failed");
  }));
  observable->AddObserverAll(recorder->First());

  EXPECT_THROW(observable->Notify(Next()), std::runtime_error);
  // Depth is back to 0 after the exception, but no purge happened on that path: Size is still 2.
  EXPECT_EQ(observable->Observers().Depth(), 0);
  EXPECT_TRUE(recorder->Log.empty());
  EXPECT_EQ(observable->Observers().Size(), 2u) << "dead entry waits for the next dispatch";

  // The lock was released: another thread can subscribe.
  int other = 0;
  // get() waits for the other thread's AddObserverAll; it could not finish if the failed dispatch
  // had kept the list locked.
  std::async(std::launch::async, [&] {
    observable->AddObserverAll(Fn(&other, [&](IXNotification&) { ++other; }));
  }).get();

  fail = false;
  // A clean dispatch: the new observer fires and the dead entry is purged, leaving the first
  // handler and the new one.
  observable->Notify(Next());
  EXPECT_EQ(other, 1);
  EXPECT_EQ(observable->Observers().Size(), 2u);
  EXPECT_TRUE(recorder->Log.empty());
}

TEST(ObservableTest, AddingTwiceAndRemovingVariants) {
  auto observable = New<TXObservable>();
  auto recorder = New<Recorder>();
  auto other = New<Recorder>();
  // Same class and handler under a name count as a duplicate: the name is not part of an entry's
  // identity.
  observable->AddObserver(TXActionAspect::StaticClass(), recorder->First());
  observable->AddObserver("named", TXActionAspect::StaticClass(), recorder->First());
  EXPECT_EQ(observable->Observers().Count(), 1u) << "same class and handler, name ignored";
  observable->AddObserver(TXShownAspect::StaticClass(), recorder->First());
  observable->AddObserver(TXShownAspect::StaticClass(), recorder->Second());
  observable->AddObserver(TXShownAspect::StaticClass(), other->First());

  // No entry has this class and handler, so the count stays 4.
  observable->RemoveObserver(TXHiddenAspect::StaticClass(), recorder->First());
  EXPECT_EQ(observable->Observers().Count(), 4u) << "no such entry";

  // Drops every entry with recorder->First(), whatever its class: the action and the shown
  // entries. The recorder's second handler and other's first handler remain, 2 entries.
  observable->RemoveObserverMethod(recorder->First());
  EXPECT_EQ(observable->Observers().Count(), 2u);

  // An interface of an object that observes nothing removes nothing; a null interface is passed
  // too without effect.
  observable->RemoveObserverIntf(static_cast<IXThreadable*>(observable.get()));
  EXPECT_EQ(observable->Observers().Count(), 2u) << "not an observer";
  observable->RemoveObserverIntf(nullptr);

  // Drops the recorder's remaining entry, so only other hears the shown notification.
  observable->RemoveObserverObject(recorder.get());
  observable->Notify(Notification<TXShownAspect>(nullptr));
  EXPECT_TRUE(recorder->Log.empty());
  EXPECT_EQ(other->Log, (std::vector<std::string>{"first:TXShownAspect"}));
}

TEST(ObservableTest, RemoveObserverIntfFindsObjectBehindInterface) {
  auto source = New<TXObservable>();
  auto window = New<TXObservable>();
  int forwarded = 0;
  // Counts notifications that reach the window's own observers.
  window->AddObserverAll(Fn(&forwarded, [&](IXNotification&) { ++forwarded; }));
  // Forwards to the window's own observers, as windows subscribe themselves.
  source->AddObserverAll(
      TXHandler(ObserverIdentity(window.get()), &forwarded,
                [&](IXNotification& n) { window->Notify(XRef<IXNotification>(&n)); }));
  // The source's entry forwards to the window, whose observer counts it.
  source->Notify(Next());
  EXPECT_EQ(forwarded, 1);

  // The forwarding entry is identified by ObserverIdentity(window), so removal through the
  // window's IXObservable interface finds it and leaves the source with no entries.
  source->RemoveObserverIntf(static_cast<IXObservable*>(window.get()));
  source->Notify(Next());
  EXPECT_EQ(forwarded, 1);
  EXPECT_EQ(source->Observers().Size(), 0u);
}

TEST(ObservableTest, WithoutOwnerSendAndPostDeliverAtOnce) {
  auto observable = New<TXObservable>();
  auto recorder = New<Recorder>();
  observable->AddObserverAll(recorder->First());
  // With no owning engine, both Send and Post deliver before returning.
  observable->Send(Next());
  EXPECT_EQ(recorder->Log.size(), 1u);
  observable->Post(Next());
  EXPECT_EQ(recorder->Log.size(), 2u);
}

TEST(ObservableTest, MovingToAnotherEngineDropsQueuedNotifications) {
  // No main loop: posted notifications stay queued.
  auto first = New<TXEngine>("first");
  // Two named engines and no main loop: posts stay queued until a send or a move takes them.
  auto second = New<TXEngine>("second");
  auto moving = New<TXObservable>(first.get());
  auto staying = New<TXObservable>(first.get());
  auto recorder = New<Recorder>();
  moving->AddObserverAll(recorder->First());
  staying->AddObserverAll(recorder->Second());

  moving->Post(Notification<TXShownAspect>(nullptr));
  staying->Post(Notification<TXHiddenAspect>(nullptr));
  moving->Post(Notification<TXMovedAspect>(nullptr));
  staying->Post(Notification<TXMovingAspect>(nullptr));
  // Both observables share the first engine's queue, two posts each, interleaved.
  EXPECT_EQ(first->Queue().Count(), 4u);

  // Moving drops moving's two queued notifications from the first engine's queue; staying's two
  // remain.
  moving->SetOwner(second.get());
  EXPECT_EQ(first->Queue().Count(), 2u);
  EXPECT_EQ(moving->GetOwner(), static_cast<IXEngine*>(second.get()));

  // A send processes what is waiting, in order.
  staying->Send(Notification<TXFocusChangedAspect>(nullptr));
  // staying's Send first delivered its two waiting posts in order, then its own; moving's dropped
  // posts never reached the recorder.
  EXPECT_EQ(recorder->Log,
            (std::vector<std::string>{"second:TXHiddenAspect", "second:TXMovingAspect",
                                      "second:TXFocusChangedAspect"}));

  // Posts now go into the second engine's queue.
  moving->Post(Notification<TXSizeChangedAspect>(nullptr));
  EXPECT_EQ(second->Queue().Count(), 1u);
  // Freeing the observable removes its waiting notification from the engine's queue.
  moving.reset();
  EXPECT_EQ(second->Queue().Count(), 0u) << "a freed observable leaves nothing queued";
}

TEST(ObservableTest, QueuedMessagesThatCannotBeDeliveredAreDropped) {
  auto engine = New<TXEngine>();
  auto observable = New<TXObservable>(engine.get());
  auto recorder = New<Recorder>();
  observable->AddObserverAll(recorder->First());
  auto plainSender = New<Recorder>();

  // A message that is not a notification, so there is nothing to hand to observers.
  class PlainMessage : public TXManagedObject, public virtual IXMessage {
   public:
    PlainMessage() : TXManagedObject(RefMode::Atomic) {}
  };
  // Two queued messages that cannot be delivered: a plain message for the observable, and a
  // notification for a Recorder that is not an observable. Send processes the queue first, drops
  // both, then delivers its own.
  engine->Post(observable.get(), NewCounted<PlainMessage>());
  engine->Post(plainSender.get(), XRef<IXMessage>(Next()));
  engine->Send(observable.get(), XRef<IXMessage>(Next()));
  EXPECT_EQ(recorder->Log, (std::vector<std::string>{"first:TXActionNextAspect"}));
  EXPECT_EQ(engine->Queue().Count(), 0u);
}

TEST(ObservableTest, GearsAreFoundByExactName) {
  auto engine = New<TXEngine>();
  // AddGear keeps the gear and returns a plain pointer to it; FindGear compares names exactly, so
  // "page" finds nothing.
  auto* page = engine->AddGear(New<TXGear>(engine.get(), "Page"));
  engine->AddGear(New<TXGear>(engine.get(), "View"));
  EXPECT_EQ(engine->FindGear("Page"), static_cast<IXGear*>(page));
  EXPECT_EQ(engine->FindGear("page"), nullptr);
  EXPECT_EQ(engine->Gears().size(), 2u);
  // The engine reports itself as its own owner.
  EXPECT_EQ(engine->GetOwner(), static_cast<IXEngine*>(engine.get()));

  auto recorder = New<Recorder>();
  page->AddObserverAll(recorder->First());
  // PostToOwner queues on the engine; SendToOwner then delivers that waiting post before its own,
  // so both arrive in order.
  page->PostToOwner(XRef<IXMessage>(Next()));
  page->SendToOwner(XRef<IXMessage>(Notification<TXShownAspect>(nullptr)));
  EXPECT_EQ(recorder->Log,
            (std::vector<std::string>{"first:TXActionNextAspect", "first:TXShownAspect"}));
}

}  // namespace
}  // namespace velmora
