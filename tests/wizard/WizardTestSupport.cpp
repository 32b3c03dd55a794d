/*
 * Test doubles for the install wizard engine, with no real windows. TestWindow serves as the
 * engine's view observable, dock and frame factory: the engine builds one TestFrame per page
 * through CreateFrame, and page-gear notifications reach the window through the observers that
 * Attach adds. The Press and Request methods send the user's actions out through the window's own
 * observable. WizardHarness wires an engine, a window and a view together in that order. Its
 * FetchOnDownload and InstallOnInstalling methods set frame start hooks that stand in for the real
 * download and install work.
 */
#include "WizardTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "install/InstallContext.h"
#include "install/Items.h"
#include "install/PackageFiler.h"
#include "lang/EmbeddedLanguages.h"
#include "support/TempHome.h"
#include "wizard/InstallEvents.h"
#include "wizard/WizardEvents.h"

namespace velmora::testing {

TestFrame::TestFrame(TSetupPageID page, TXInstallWizardEngine& engine)
    : Page(page), Engine(engine), observable_(New<TXContainedObservable>(this, &engine)) {}

void TestFrame::Dock(IXWindowControl* parent, TXAlign align) {
  Parent = parent;
  // alNone keeps whatever alignment was set before.
  if (align != TXAlign::alNone) Align = align;
  visible_ = true;
}

void TestFrame::ProcessInitPageDataNotification(IXNotification& n) {
  // A custom-install aspect is the page's start, not a data fill, so it logs "start" and never
  // resets the engine.
  if (AspectOf<TXCustomInstallAspect>(n)) {
    Log.push_back("start");
    if (OnStart) OnStart(*this);
    return;
  }
  Log.push_back("init");
  if (Page == spWelcome) Engine.ResetInstall();
}

void TestFrame::ProcessUpdatePageDataNotification(IXNotification&) {
  Log.push_back("update");
}

TestWindow::TestWindow(TXInstallWizardEngine& engine, PlainMainLoop& loop)
    : engine_(engine), loop_(loop), observable_(New<TXContainedObservable>(this, &engine)) {}

TestWindow::~TestWindow() {
  // The engine must be told the install is finished before its pointer to this window's observable
  // is cleared, since that observable dies with this object.
  engine_.FinishInstall();
  engine_.ViewObservable = nullptr;
}

void TestWindow::PressNext() {
  observable_->Notify(Notification<TXActionNextAspect>(nullptr));
}

void TestWindow::PressBack() {
  observable_->Notify(Notification<TXActionPreviousAspect>(nullptr));
}

bool TestWindow::PressCancel() {
  auto request = Notification<TXRequestActionCancelAspect>(nullptr);
  observable_->Notify(request);
  // Any observer can set Cancel on the request to deny it; in that case no cancel action follows
  // and the result is false.
  if (request->Aspect()->Cancel) return false;
  observable_->Notify(Notification<TXActionCancelAspect>(nullptr));
  return true;
}

bool TestWindow::Request(int32_t action) {
  auto request = Notification<TXRequestActionAspect>(this, action);
  observable_->Notify(request);
  return !request->Aspect()->Cancel;
}

void TestWindow::Attach(IXObservable& pageGear) {
  pageGear.AddObserver(TXWizardControlChangedAspect::StaticClass(),
                       TXHandler(this, &TestWindow::ControlChanged));
  pageGear.AddObserver(TXWizardPageChangedAspect::StaticClass(),
                       TXHandler(this, &TestWindow::PageChanged));
  // This observer only counts header changes; their contents are not stored.
  pageGear.AddObserver(TXWizardHeaderChangedAspect::StaticClass(),
                       TXHandler(ObserverIdentity(this), &HeaderChanges,
                                 [this](IXNotification&) { ++HeaderChanges; }));
}

void TestWindow::CloseWindow() {
  // A close that was already done, or a close request an observer denied, leaves the loop running.
  if (Closed || !Request(actClose)) return;
  Closed = true;
  loop_.Quit();
}

void TestWindow::EndMessageLoop() {
  LoopEnded = true;
  loop_.Quit();
}

IXInstallControl& TestWindow::CreateFrame(TSetupPageID page, TXInstallWizardEngine& engine) {
  // operator[] makes an empty slot for a new page, so a filled slot means a second frame for the
  // same page. Frame() uses at() and throws for a page whose frame has not been made yet.
  auto& frame = frames_[page];
  if (frame) throw std::logic_error("a second frame for one page");
  frame = std::make_unique<TestFrame>(page, engine);
  return *frame;
}

void TestWindow::ControlChanged(IXNotification& n) {
  auto* aspect = AspectOf<TXWizardControlChangedAspect>(n);
  // A later change for the same control name replaces the earlier state.
  controls_[aspect->Name] = Control{aspect->Text, aspect->Visible, aspect->Enabled};
}

void TestWindow::PageChanged(IXNotification& n) {
  // Page-changed aspects that do not carry a TSetupPageID are ignored.
  if (auto* aspect = AspectOf<TXWizardPageChangedAspectOf<TSetupPageID>>(n))
    pages_.push_back(aspect->PageID);
}

TXAnswer ScriptedDialogs::ShowMessage(const TXMessageRequest& request) {
  Asked.push_back(request);
  // WhileOpen runs after the question is recorded and before an answer is chosen.
  if (WhileOpen) WhileOpen();
  if (Answers.empty()) return request.Unattended;
  TXAnswer answer = Answers.front();
  Answers.pop_front();
  return answer;
}

bool ShellRecorder::ShellExecute(std::string_view verb, std::string_view file,
                                 std::string_view folder, std::string_view parameters) {
  Calls.push_back(std::string(verb) + "|" + std::string(file) + "|" + std::string(folder) + "|" +
                  std::string(parameters));
  return true;
}

std::unique_ptr<TXInstall> MakeScript(const ScriptShape& shape) {
  auto script = New<TXInstall>();
  for (int i = 0; i < shape.Apps; ++i) {
    TXUIAppItem* app = script->AppItems().Add();
    // Application indices start at 1, so Apps = 2 gives indices 1 and 2, titled "App 1" and "App
    // 2".
    app->AppIdx = static_cast<uint8_t>(i + 1);
    app->Title = "App " + std::to_string(i + 1);
  }
  for (const auto& [appIdx, idx, lgid] : shape.Components) {
    auto component = New<TXUIComponentItem>();
    component->AppIdx = appIdx;
    component->Idx = idx;
    component->LgID = lgid;
    component->Title = "Component " + std::to_string(idx);
    script->Add(std::move(component));
  }
  script->DefaultFolderName = shape.DefaultFolderName;
  script->DefaultGroupName = shape.DefaultGroupName;
  return script;
}

TXUIFileItem& AddFile(TXInstall& script, const std::string& name, const std::string& bytes) {
  auto* file = script.Add(New<TXUIFileItem>());
  file->Section = isFile;
  file->FileName = "<install>" + name;
  file->Data().DataStream().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Size is set to match the number of bytes just written.
  file->Data().Size = static_cast<int64_t>(bytes.size());
  return *file;
}

std::string SavePackage(TXInstall& script, const std::string& name) {
  const std::string path = (std::filesystem::path(std::getenv("HOME")) / name).string();
  if (!SaveInstallPackage(path, script)) throw std::runtime_error("cannot save " + path);
  return path;
}

std::unique_ptr<TMemoryStream> ReadIntoMemory(const std::string& fileName) {
  const std::string bytes = ReadFile(fileName);
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // The stream is rewound so that readers start at its first byte.
  stream->SetPosition(0);
  return stream;
}

WizardHarness::WizardHarness(bool typical) {
  if (!UseEmbeddedLanguage(9)) throw std::runtime_error("the English texts do not load");
  RegisterPackageClasses();
  RegisterPathExpanders();
  engine = New<TXInstallWizardEngine>();
  engine->Typical = typical;
  engine->AppTitle = "Test Installer";
  engine->Shell = &shell;
  // The window is made before the view is set, so the engine's view observable already points at
  // it.
  window = std::make_unique<TestWindow>(*engine, loop);
  engine->ViewObservable = &window->Observable();
  engine->SetView(New<TRIdodiriDiewGear>(engine.get()));
  engine->View()->SetEngine(engine.get());
}

WizardHarness::~WizardHarness() {
  // The window goes first so that its destructor's FinishInstall runs while the engine still
  // exists.
  window.reset();
  engine.reset();
}

void WizardHarness::FetchOnDownload(const ScriptShape& shape) {
  // The shape is captured by value, so the hook still works after the caller's shape is gone.
  window->Frame(spDownload).OnStart = [shape](TestFrame& frame) {
    TXInstallWizardEngine& engine = frame.Engine;
    engine.SetInstallScript(MakeScript(shape));
    // Outside Typical mode only the download completion is posted. Typical mode also turns off
    // cancelling and posts the install completion.
    if (!engine.Typical) {
      engine.View()->Post(Notification<TXDownloadCompletedAspect>(nullptr));
      return;
    }
    engine.CanCancel = false;
    engine.View()->Post(Notification<TXInstallCompletedAspect>(nullptr));
  };
}

void WizardHarness::InstallOnInstalling() {
  window->Frame(spInstalling).OnStart = [](TestFrame& frame) {
    frame.Engine.CanCancel = false;
    frame.Engine.View()->Post(Notification<TXInstallCompletedAspect>(nullptr));
  };
}

}  // namespace velmora::testing
