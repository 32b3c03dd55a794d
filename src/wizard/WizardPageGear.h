#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/Gear.h"
#include "wizard/WizardPageState.h"

namespace velmora {

// Holds the page states of a wizard, shows one at a time in the dock, moves
// between them on Next, Back, completion and retry, and answers the window's
// requests to cancel, close or resize.
template <class TPageID, class TControl>
class TXWizardPageGear : public TXCustomGear {
 public:
  using State = TXWizardPageState<TPageID, TControl>;
  using Dock = IXWizardDock<TControl>;

  explicit TXWizardPageGear(IXEngine* owner = nullptr) : TXCustomGear(owner) {}

  static const ClassInfo& StaticClass() {
    static const ClassInfo info =
        DeclareClass<TXWizardPageGear, TXCustomGear>("TXWizardPageGear").Build();
    return info;
  }
  const ClassInfo& GetClass() const override { return StaticClass(); }

  // Hide the old frame only after the new one is in place.
  bool SwitchAfterActivate = false;
  // The window that holds the frames; none leaves the frames without parent.
  Dock* WizardDock = nullptr;

  const std::vector<std::unique_ptr<State>>& Pages() const { return pages_; }
  State* Current() const { return current_; }

  // Takes the page and wires it to the gear: the page's header and control
  // changes go to the gear's observers, its Next and Back actions move the
  // wizard, and the gear's fill-all and read-back-all notifications reach it.
  State* AddPage(std::unique_ptr<State> owned) {
    State* state = owned.get();
    pages_.push_back(std::move(owned));
    for (const ClassInfo* aspect :
         {&TXWizardHeaderShowAspect::StaticClass(), &TXWizardHeaderHideAspect::StaticClass(),
          &TXWizardHeaderChangedAspect::StaticClass(),
          &TXWizardControlChangedAspect::StaticClass()})
      state->AddObserver(*aspect, ForwardHandler());
    state->AddObserver(TXActionNextAspect::StaticClass(), NextHandler());
    state->AddObserver(TXActionPreviousAspect::StaticClass(), PreviousHandler());
    AddObserver(TXDialogInitDataAspect::StaticClass(), TXHandler(state, &State::InitData));
    AddObserver(TXDialogUpdateDataAspect::StaticClass(), TXHandler(state, &State::UpdateData));
    return state;
  }

  // The index of the first page with that identifier, or -1.
  int IndexOfPage(TPageID id) const {
    for (size_t i = 0; i < pages_.size(); ++i) {
      if (pages_[i]->PageID == id) return static_cast<int>(i);
    }
    return -1;
  }

  // Stores the current page's data, shows the page `id` and tells the gear's
  // observers. Nothing happens for an unknown page or the current one. A page
  // change asked for while one is in progress (a frame that moves on from
  // its start handler) follows when the running one has finished.
  void GoToPage(TPageID id) {
    if (changing_) {
      pending_ = id;
      return;
    }
    changing_ = true;
    struct Reset {
      TXWizardPageGear* Gear;
      ~Reset() { Gear->changing_ = false; }
    } reset{this};
    std::optional<TPageID> next = id;
    while (next) {
      TPageID target = *next;
      pending_.reset();
      Switch(target);
      next = pending_;
    }
  }

  void Start() {
    if (!pages_.empty()) GoToPage(pages_.front()->PageID);
  }
  void GoNext() {
    if (current_) GoToPage(current_->GetNextPage());
  }
  void GoPrevious() {
    if (current_) GoToPage(current_->GetPreviousPage());
  }

  // Answers the window's requests (TXRequestActionAspect); other aspects are
  // ignored. Cancelling asks the page; closing is allowed when the page may
  // be closed or cancelled; resizing and maximizing only when the page allows
  // it; any other request goes on to the gear's observers unchanged.
  void OnRequest(IXNotification& n) {
    auto* request = AspectOf<TXRequestActionAspect>(n);
    if (!current_ || !request) return;
    switch (request->Action) {
      case actCancel: {
        TPageID target{};
        if (current_->CanCancel(target)) {
          if (target != TPageID{}) GoToPage(target);
        } else {
          request->Cancel = true;
        }
        break;
      }
      case actMaximize:
      case actSize:
        if (!current_->CanResize()) request->Cancel = true;
        break;
      case actClose: {
        TPageID target{};
        if (!current_->CanClose() && !current_->CanCancel(target)) {
          request->Cancel = true;
          break;
        }
        Notify(Notification<TXActionCancelAspect>(this));
        break;
      }
      default:
        Forward(n);
    }
  }

  void Forward(IXNotification& n) { Notify(XRef<IXNotification>(&n)); }

  // The gear's steps as observer handlers, with stable identities so that
  // they can be removed again.
  TXHandler NextHandler() {
    return TXHandler(ObserverIdentity(this), &kNextKey, [this](IXNotification&) { GoNext(); });
  }
  TXHandler PreviousHandler() {
    return TXHandler(ObserverIdentity(this), &kPreviousKey,
                     [this](IXNotification&) { GoPrevious(); });
  }
  TXHandler ForwardHandler() { return TXHandler(this, &TXWizardPageGear::Forward); }
  TXHandler RequestHandler() { return TXHandler(this, &TXWizardPageGear::OnRequest); }

 private:
  static constexpr char kNextKey = 0;
  static constexpr char kPreviousKey = 0;

  void Switch(TPageID id) {
    int index = IndexOfPage(id);
    if (index < 0) return;
    State* old = current_;
    TPageID from{};
    if (old) {
      if (old->PageID == id) return;
      from = old->PageID;
      old->UpdateData(*Notification<TXDialogUpdatePageDataAspect>(this));
      if (!SwitchAfterActivate) Deactivate(*old);
    }
    current_ = pages_[static_cast<size_t>(index)].get();
    Activate(*current_, from);
    if (old && SwitchAfterActivate) Deactivate(*old);
    Notify(Notification<TXWizardPageChangedAspectOf<TPageID>>(this, id));
  }

  void Activate(State& state, TPageID from) {
    state.Active = true;
    state.OnEnter(from);
    state.InitData(*Notification<TXDialogInitPageDataAspect>(this));
    state.Frame()->Dock(WizardDock ? WizardDock->GetControl() : nullptr, TXAlign::alClient);
    state.OnShown();
  }

  // The old page's data was stored before the switch; no second update.
  void Deactivate(State& state) {
    state.Active = false;
    state.OnLeave();
    state.Frame()->Hide();
  }

  std::vector<std::unique_ptr<State>> pages_;
  State* current_ = nullptr;
  bool changing_ = false;
  std::optional<TPageID> pending_;
};

}  // namespace velmora
