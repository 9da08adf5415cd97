#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace mosswick {

// The frame of the main window, which draws its own title bar. Windows: the window keeps its
// native frame styles (resizing borders, snapping, the minimise and maximise animations) while
// its whole area is client area, so no system title bar is drawn. Elsewhere nothing is done.
// `window` is the native window handle (QWindow::winId()).
void keepNativeFrame(quintptr window);

// A native message of the application (Qt's native event filter): true with *result set when it
// is a frame message of `window` answered here; false lets the default handling run.
bool answerFrameMessage(const QByteArray &eventType, void *message, quintptr window, qintptr *result);

} // namespace mosswick
