#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/Observable.h"
#include "lang/LgKeys.h"
#include "lang/LgTable.h"
#include "wizard/WizardControl.h"
#include "wizard/WizardEvents.h"

namespace velmora {

// One page of a wizard: where Back and Next lead, whether the wizard may be
// cancelled, closed or resized while it shows, and the frame that holds the
// page's controls. The page gear calls the virtual steps as it moves between
// pages; the frame fills and reads back its controls through the init and
// update notifications dispatched to the state's observers.
template <class TPageID, class TControl>
class TXWizardPageState : public TXObservable {
 public:
  using Control = IXControl<TControl>;

  // Hides the frame, forwards everything the frame publishes, and subscribes
  // the frame's init and update handlers on this state. The frame must
  // outlive every page change; the state never touches it when it goes away.
  TXWizardPageState(IXEngine* owner, Control* frame) : TXObservable(owner), frame_(frame) {
    if (!frame_) throw std::invalid_argument("a wizard page needs a frame");
    frame_->SetVisible(false);
    // The frame may outlive the state (a frame set freed after the engine):
    // its observable then holds this entry, which must no longer call in.
    std::weak_ptr<const bool> alive = alive_;
    frame_->Observable().AddObserverAll(
        TXHandler(ObserverIdentity(this), &kForwardKey, [this, alive](IXNotification& n) {
          if (!alive.expired()) Forward(n);
        }));
    if (auto* data = dynamic_cast<IXInitUpdateDataObserver*>(frame_)) {
      AddObserver(TXDialogInitDataAspect::StaticClass(),
                  TXHandler(data, &IXInitUpdateDataObserver::ProcessInitDataNotification));
      AddObserver(TXDialogUpdateDataAspect::StaticClass(),
                  TXHandler(data, &IXInitUpdateDataObserver::ProcessUpdateDataNotification));
    }
    if (auto* page = dynamic_cast<IXInitUpdatePageDataObserver*>(frame_)) {
      AddObserver(TXDialogInitPageDataAspect::StaticClass(),
                  TXHandler(page, &IXInitUpdatePageDataObserver::ProcessInitPageDataNotification));
      AddObserver(
          TXDialogUpdatePageDataAspect::StaticClass(),
          TXHandler(page, &IXInitUpdatePageDataObserver::ProcessUpdatePageDataNotification));
    }
  }

  static const ClassInfo& StaticClass() {
    static const ClassInfo info =
        DeclareClass<TXWizardPageState, TXObservable>("TXWizardPageState").Build();
    return info;
  }
  const ClassInfo& GetClass() const override { return StaticClass(); }

  Control* Frame() const { return frame_; }

  bool Active = false;
  TPageID PageID{};
  TPageID PreviousPage{};
  TPageID NextPage{};

  // Called by the page gear when the page is entered from `from`, after its
  // frame is docked, and when it is left.
  virtual void OnEnter(TPageID from) { static_cast<void>(from); }
  virtual void OnShown() {}
  virtual void OnLeave() {}
  virtual void InitData(IXNotification& n) { Notify(XRef<IXNotification>(&n)); }
  virtual void UpdateData(IXNotification& n) { Notify(XRef<IXNotification>(&n)); }
  virtual TPageID GetPreviousPage() { return PreviousPage; }
  virtual TPageID GetNextPage() { return NextPage; }
  // May the wizard be cancelled? A page may change `target`, the page that
  // a cancel leads to.
  virtual bool CanCancel(TPageID& target) {
    static_cast<void>(target);
    return true;
  }
  virtual bool CanClose() { return false; }
  virtual bool CanResize() { return false; }
  virtual void Forward(IXNotification& n) { Notify(XRef<IXNotification>(&n)); }

  // What the window shows while this page is current.
  void SetHeader(std::string title, std::string text, bool visible) {
    Notify(Notification<TXWizardHeaderChangedAspect>(this, std::move(title), std::move(text),
                                                     visible));
  }
  void SetControl(std::string name, std::string text, bool visible, bool enabled) {
    Notify(Notification<TXWizardControlChangedAspect>(this, std::move(name), std::move(text),
                                                      visible, enabled));
  }
  void HidePrevious() { Notify(Notification<TXWizardPreviousButtonChangedAspect>(this)); }
  void ShowPrevious() {
    Notify(Notification<TXWizardPreviousButtonChangedAspect>(this, "< " + LgText(kLgButtonBack),
                                                             true, true));
  }
  void HideNext() { Notify(Notification<TXWizardNextButtonChangedAspect>(this)); }
  void ShowNext() {
    Notify(Notification<TXWizardNextButtonChangedAspect>(this, LgText(kLgButtonNext) + " >", true,
                                                         true));
  }
  void SetNext(std::string caption, bool enabled) {
    Notify(Notification<TXWizardNextButtonChangedAspect>(this, std::move(caption), true, enabled));
  }
  void HideCancel() { Notify(Notification<TXWizardCancelButtonChangedAspect>(this)); }
  void SetCancel(std::string caption) {
    Notify(Notification<TXWizardCancelButtonChangedAspect>(this, std::move(caption), true, true));
  }

 private:
  static constexpr char kForwardKey = 0;

  Control* frame_;  // not owned
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace velmora
