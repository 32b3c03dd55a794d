#pragma once

#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "ui/ProgressBar.h"

namespace velmora {

// The uninstaller's window: the confirmation question, then a small window
// with the product's name, the step running and a progress bar while the
// undo log is undone on a task thread, then the outcome.
class TXUninstallWindow : public QWidget {
 public:
  // Reports progress from the task thread: per cent and the step's text.
  using Progress = std::function<void(int32_t percent, const std::string& text)>;

  explicit TXUninstallWindow(const std::string& product);

  // Asks whether to remove the product (Yes/No, No preselected).
  bool Confirm(const std::string& question);
  // Shows the window and runs `undo` on a task thread while Qt's loop keeps
  // the window alive; answers what `undo` answered. The window cannot be
  // closed meanwhile: an undo stopped halfway would leave a half-removed
  // product behind.
  bool Run(const std::function<bool(const Progress&)>& undo);
  // The outcome as a message (information when complete, warning otherwise).
  void Report(bool complete, const std::string& text);

  TXProgressBar& ProgressBar() const { return *progress_; }
  QLabel& StepLabel() const { return *step_; }
  bool Running() const { return running_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLabel* title_;
  QLabel* step_;
  TXProgressBar* progress_;
  bool running_ = false;
};

}  // namespace velmora
