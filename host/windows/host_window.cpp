#include "host_window.h"

#include "core/utils/console.h"
#include "link_hand_off.h"
#include "window_link_hand_off.h"

#include <QGuiApplication>
#include <QScreen>

namespace mosswick {

HostWindow::~HostWindow()
{
    onDestroyed();
}

bool HostWindow::onCreated()
{
    return Win32Window::onCreated();
}

void HostWindow::onDestroyed()
{
    // The application's window goes with the frame; Qt must not keep a child of a dead window.
    if (m_content)
        m_content->setParent(nullptr);
    m_content.clear();
    m_frame.reset();
}

void HostWindow::attachQtContent(QWindow *content)
{
    if (content == nullptr || handle() == nullptr)
        return;
    m_frame.reset(QWindow::fromWinId(reinterpret_cast<WId>(handle())));
    m_content = content;
    content->setParent(m_frame.get());
    // The frame resizes, snaps and moves the window now; the content is a plain child without a
    // frame of its own.
    const HWND child = reinterpret_cast<HWND>(content->winId());
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    SetWindowLongPtrW(child, GWL_STYLE,
                      (style & ~static_cast<LONG_PTR>(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU |
                                                      WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) |
                          WS_CHILD);
    SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    attachContent(child);

    QObject::connect(content, &QWindow::visibleChanged, content, [this](bool visible) {
        // The application closing its window closes the program, as closing the frame does.
        if (!visible && m_shown) {
            destroyWindow();
            return;
        }
        if (!visible || m_shown)
            return;
        m_shown = true;
        fitFrameToContent(true);
        showWindow();
    });
    QObject::connect(content, &QWindow::widthChanged, content, [this] { fitFrameToContent(false); });
    QObject::connect(content, &QWindow::heightChanged, content, [this] { fitFrameToContent(false); });
    if (content->isVisible()) {
        m_shown = true;
        fitFrameToContent(true);
        showWindow();
    }
}

void HostWindow::fitFrameToContent(bool centre)
{
    if (!m_content || handle() == nullptr)
        return;
    // The content's size is in device-independent pixels; the frame is sized in physical ones.
    const qreal ratio = m_content->devicePixelRatio();
    const auto clientWidth = static_cast<LONG>(m_content->width() * ratio);
    const auto clientHeight = static_cast<LONG>(m_content->height() * ratio);
    RECT client{};
    GetClientRect(handle(), &client);
    // The content follows the frame too (WM_SIZE): only a size the frame does not have yet moves it.
    if (!centre && client.right == clientWidth && client.bottom == clientHeight)
        return;
    // The frame draws no caption or border (Win32Window): its client area is the whole window.
    const int width = clientWidth;
    const int height = clientHeight;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    int x = 0;
    int y = 0;
    if (centre) {
        // Centred on its monitor, as the application centres its window when it is ready.
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(handle(), MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT &work = monitor.rcWork;
        x = work.left + ((work.right - work.left) - width) / 2;
        y = work.top + ((work.bottom - work.top) - height) / 2;
    } else {
        flags |= SWP_NOMOVE;
    }
    SetWindowPos(handle(), nullptr, x, y, width, height, flags);
}

LRESULT HostWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_COPYDATA: {
        const auto link = win32::linkFromCopyData(reinterpret_cast<const COPYDATASTRUCT *>(lparam));
        if (!link)
            return FALSE;
        // Never the link itself: its query carries the authorization code.
        consoleLine(QStringLiteral("Received link from another instance"));
        LinkHandOff::instance().deliver(QString::fromUtf8(link->data(), static_cast<qsizetype>(link->size())));
        return TRUE;
    }
    case WM_FONTCHANGE:
        // Top-level broadcasts do not reach the content; Qt reloads its fonts when its window
        // gets the message.
        if (content() != nullptr)
            SendMessageW(content(), WM_FONTCHANGE, wparam, lparam);
        break;
    default:
        break;
    }
    return Win32Window::handleMessage(window, message, wparam, lparam);
}

} // namespace mosswick
