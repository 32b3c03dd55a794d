#pragma once

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>

namespace velmora::testing {

// Every GUI test binary has one QApplication on the offscreen platform,
// made before the first test in a home folder of its own.
QApplication& GuiApp();

// Runs Qt's events until `pred` holds; false when `timeout` passed first.
bool WaitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs what is queued now.
void ProcessEvents();

// Runs `act` on the first modal dialog of type T that opens: from a timer,
// so that it also runs inside the dialog's own event loop. A dialog still
// open after the time-out is rejected, so that no test hangs on one.
template <class T>
void WhenModal(std::function<void(T&)> act,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
void WhenModalWidget(std::function<bool(QWidget&)> act, std::chrono::milliseconds timeout);

template <class T>
void WhenModal(std::function<void(T&)> act, std::chrono::milliseconds timeout) {
  WhenModalWidget(
      [act = std::move(act)](QWidget& w) {
        T* dialog = qobject_cast<T*>(&w);
        if (!dialog) return false;
        act(*dialog);
        return true;
      },
      timeout);
}

// Saves a picture of the widget under the build folder (gui-shots/NAME.png),
// for people to look at; answers the file written.
std::string SaveShot(QWidget& widget, const std::string& name);

}  // namespace velmora::testing
