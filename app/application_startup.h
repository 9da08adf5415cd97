#pragma once

#include <QCoro/QCoroTask>

#include <functional>

class QObject;

namespace mosswick {

// Starts the user interface: the main window with its content. Completes once it is shown.
QCoro::Task<> startApplication();

// Whether the main window has drawn its first frame.
bool firstFrameDrawn();
// Calls `then` once, on the UI thread, after the main window's first frame, unless `context` is
// gone by then. Start-up work that can wait stays out of the first frame's way with it.
void afterFirstFrame(QObject *context, std::function<void()> then);

} // namespace mosswick
