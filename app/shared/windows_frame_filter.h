#pragma once

#include <QAbstractNativeEventFilter>

class QWindow;

namespace mosswick {

// On Windows the main window keeps its native frame styles (resizing borders, Aero snap,
// minimise and maximise animations) while this filter hands the whole window to the client area,
// so no system title bar is drawn. Elsewhere attach() does nothing.
class WindowsFrameFilter : public QAbstractNativeEventFilter
{
public:
    static void attach(QWindow *window);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    explicit WindowsFrameFilter(QWindow *window);

    QWindow *m_window;
};

} // namespace mosswick
