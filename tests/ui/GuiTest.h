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

// Saves a picture of the widget under the build folder (gui-shots/NAME.png),
// for people to look at; answers the file written.
std::string SaveShot(QWidget& widget, const std::string& name);

}  // namespace velmora::testing
