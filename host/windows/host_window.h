#pragma once

#include "win32_window.h"

#include <QPointer>
#include <QWindow>

#include <memory>

namespace mosswick {

// The main window of the Windows host: a native top-level window under the host's fixed class
// and title, so that a later start finds it, with the application's Qt Quick window as its
// content. It receives the links that later starts hand over and puts them on the link hand-off.
class HostWindow : public win32::Win32Window
{
public:
    HostWindow() = default;
    ~HostWindow() override;

    // Makes the application's window the content. The frame becomes visible when the content is
    // first shown (the application's window-ready action) and keeps the content's size.
    void attachQtContent(QWindow *content);

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool onCreated() override;
    void onDestroyed() override;

private:
    void fitFrameToContent(bool centre);

    // The native window seen as a QWindow, so that Qt can parent its window to it.
    std::unique_ptr<QWindow> m_frame;
    QPointer<QWindow> m_content;
    bool m_shown = false;
};

} // namespace mosswick
