/*
 * Builds the installer window the way start-up does, for UI tests, and records what it does
 * instead of acting. The constructor creates the application wizard with its built-in languages,
 * the dialog service, the engine, the window and its view gear, in that order, and shows the
 * welcome page. Without realWork it detaches the frames' start-of-page handlers for the download
 * and installing pages. FetchOnDownload then attaches a handler that gives the engine a script
 * from MakeScript and posts the page's completion.
 */
#include "WindowHarness.h"

#include <stdexcept>

#include "GuiTest.h"
#include "install/Dialogs.h"
#include "install/InstallContext.h"
#include "install/Items.h"
#include "lang/EmbeddedLanguages.h"
#include "lang/LgHeader.h"
#include "ui/Style.h"
#include "wizard/InstallEvents.h"
#include "wizard/ViewGear.h"

namespace velmora::testing {

namespace {
// Only its address is used, passed with this to TXHandler in FetchOnDownload.
constexpr char kFetchKey = 0;
}  // namespace

// Returns true so the finishing step sees each shell call as having succeeded.
bool RecordingShell::ShellExecute(std::string_view verb, std::string_view file, std::string_view,
                                  std::string_view) {
  Calls.push_back(std::string(verb) + "|" + std::string(file));
  return true;
}

// Application entries go through AppItems().Add() and components through Add. SplitItems runs
// last, after every item and default name is set.
std::unique_ptr<TXInstall> MakeScript(const ScriptShape& shape) {
  auto script = New<TXInstall>();
  script->Title = "Velmora 5.3";
  for (const auto& [appIdx, title, required] : shape.Apps) {
    TXUIAppItem* app = script->AppItems().Add();
    app->AppIdx = appIdx;
    app->Title = title;
    app->optRequired = required;
  }
  for (const auto& [appIdx, idx, title, required] : shape.Components) {
    auto component = New<TXUIComponentItem>();
    component->AppIdx = appIdx;
    component->Idx = idx;
    component->Title = title;
    component->Required = required;
    script->Add(std::move(component));
  }
  script->DefaultFolderName = shape.DefaultFolderName;
  script->DefaultFolderExt = shape.DefaultFolderExt;
  script->DefaultGroupName = shape.DefaultGroupName;
  script->SplitItems();
  return script;
}

WindowHarness::WindowHarness(bool typical,
                             const std::function<void(TXInstallWizardEngine&)>& configure,
                             bool realWork) {
  ApplyInstallerStyle(GuiApp());
  appEngine = New<TXAppEngine>();
  appWizard = New<TXAppWizard>();
  appWizard->AppID = 111;
  appWizard->AppVer = 510;
  // Exactly two embedded languages must load and switching to the first must succeed; otherwise
  // construction throws and the test fails at once.
  if (AddEmbeddedLanguages(*appWizard) != 2 || !appWizard->SwitchLanguage(0))
    throw std::runtime_error("the built-in languages do not load");
  // A new process starts in English; an earlier test may have switched.
  InstallContext().InstallLgID = 9;
  images = TXImagesBox::ProductImages();
  // Installed before the window exists and cleared in the destructor after the window is gone.
  SetDialogService(&dialogs);

  engine = New<TXInstallWizardEngine>();
  engine->Images = images.get();
  engine->WindowColor = 0xFF00000F;
  engine->HeaderColor = 0xFF00000F;
  engine->TitleColor = 0x333333;
  engine->AppTitle = "Corvane Software Installer";
  engine->DisplayName = "Velmora";
  engine->Typical = typical;
  engine->Shell = &shell;
  // Runs after the product values above, so it can override them, and before the window binds the
  // engine.
  if (configure) configure(*engine);

  window = std::make_unique<TXInstallMainFrm>(appWizard.get());
  // Exit codes are collected instead of ending a real loop, for tests to inspect.
  window->OnEndLoop = [this](int code) { loopEnds.push_back(code); };
  dialogs.SetParent(window.get());
  window->BindEngine(engine.get());
  engine->ViewObservable = &window->Observable();
  engine->SetView(New<TRIdodiriDiewGear>(engine.get()));
  engine->View()->SetEngine(engine.get());
  // Removing the download and installing frames' observers for their start actions leaves those
  // pages inert, so tests can drive them, e.g. via FetchOnDownload.
  if (!realWork) {
    auto& gear = *engine->View()->PageGear();
    for (auto [page, start] : {std::pair{spDownload, &TXInstallActionDownload::StaticClass()},
                               std::pair{spInstalling, &TXInstallAction::StaticClass()}}) {
      auto* frame = dynamic_cast<IXInitUpdatePageDataObserver*>(window->Frame(page));
      gear.Pages()[static_cast<size_t>(gear.IndexOfPage(page))]->RemoveObserver(
          *start, TXHandler(frame, &IXInitUpdatePageDataObserver::ProcessInitPageDataNotification));
    }
  }
  window->show();
  Settle();
}

// The window goes first because it is bound to the engine; the dialog service is cleared before
// the wizard it may refer to.
WindowHarness::~WindowHarness() {
  window.reset();
  engine.reset();
  SetDialogService(nullptr);
  appWizard.reset();
  appEngine.reset();
}

TSetupPageID WindowHarness::Page() const {
  const auto* view = engine->View();
  // A missing view, gear or current page reads as the welcome page.
  const auto* current = view && view->PageGear() ? view->PageGear()->Current() : nullptr;
  return current ? current->PageID : spWelcome;
}

void WindowHarness::Settle() {
  ProcessEvents();
}

bool WindowHarness::WaitForPage(TSetupPageID page) {
  return WaitUntil([&] { return Page() == page; });
}

bool WindowHarness::GoToInstalling() {
  // A default ScriptShape: one required application entry (AppIdx 1, "Velmora") and no components.
  FetchOnDownload({});
  window->NextClick();
  if (!WaitForPage(spStart)) return false;
  window->NextClick();
  // Checked right after Next without waiting, so the installing page must be current
  // synchronously.
  return Page() == spInstalling;
}

void WindowHarness::SwitchLanguage(uint32_t lgid) {
  const auto& visible = appWizard->VisibleHeaders();
  // The language box selects by position among the visible headers, so lgid is mapped to its index
  // first; an unknown lgid throws.
  for (size_t i = 0; i < visible.size(); ++i) {
    if (visible[i]->LgID == lgid) {
      window->LocaleBox().Logic().UserSelect(static_cast<int32_t>(i));
      return;
    }
  }
  throw std::invalid_argument("no such language");
}

void WindowHarness::FetchOnDownload(const ScriptShape& shape) {
  auto& gear = *engine->View()->PageGear();
  auto& state = *gear.Pages()[static_cast<size_t>(gear.IndexOfPage(spDownload))];
  TXInstallWizardEngine* e = engine.get();
  state.AddObserver(TXInstallActionDownload::StaticClass(),
                    TXHandler(this, &kFetchKey, [e, shape](IXNotification&) {
                      e->SetInstallScript(MakeScript(shape));
                      e->Title = "Velmora 5.3";
                      if (e->Typical) {
                        e->View()->Post(Notification<TXInstallCompletedAspect>(nullptr));
                      } else {
                        e->View()->Post(Notification<TXDownloadCompletedAspect>(nullptr));
                      }
                    }));
}

}  // namespace velmora::testing
