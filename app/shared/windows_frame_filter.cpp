#include "windows_frame_filter.h"

#include <QCoreApplication>
#include <QVariant>
#include <QWindow>

#ifdef Q_OS_WIN
#include "win32/win32_window.h"

#include <windows.h>
#include <windowsx.h>
#endif

namespace mosswick {

WindowsFrameFilter::WindowsFrameFilter(QWindow *window)
    : m_window(window)
{
}

#ifdef Q_OS_WIN

namespace {

bool isMaximized(HWND hwnd)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    return GetWindowPlacement(hwnd, &placement) && placement.showCmd == SW_SHOWMAXIMIZED;
}

int frameThickness(HWND hwnd)
{
    const UINT dpi = GetDpiForWindow(hwnd);
    return GetSystemMetricsForDpi(SM_CXSIZEFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
}

} // namespace

void WindowsFrameFilter::attach(QWindow *window)
{
    if (!window || window->property("mosswickFrameFilter").toBool())
        return;
    window->setProperty("mosswickFrameFilter", true);
    auto *filter = new WindowsFrameFilter(window);
    QCoreApplication::instance()->installNativeEventFilter(filter);
    QObject::connect(window, &QObject::destroyed, QCoreApplication::instance(), [filter] {
        QCoreApplication::instance()->removeNativeEventFilter(filter);
        delete filter;
    });
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    SetWindowLongW(hwnd, GWL_STYLE, style | WS_THICKFRAME | WS_CAPTION | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    // Have Windows recompute the non-client area through our WM_NCCALCSIZE.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool WindowsFrameFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    if (eventType != "windows_generic_MSG")
        return false;
    MSG *msg = static_cast<MSG *>(message);
    if (msg->hwnd != reinterpret_cast<HWND>(m_window->winId()))
        return false;

    switch (msg->message) {
    case WM_NCCALCSIZE:
        if (msg->wParam == TRUE) {
            // The client area takes the whole window. A maximised window reaches past the monitor
            // by the frame's thickness, which is taken back so nothing is cut off.
            if (isMaximized(msg->hwnd)) {
                auto *params = reinterpret_cast<NCCALCSIZE_PARAMS *>(msg->lParam);
                const int inset = frameThickness(msg->hwnd);
                params->rgrc[0].left += inset;
                params->rgrc[0].top += inset;
                params->rgrc[0].right -= inset;
                params->rgrc[0].bottom -= inset;
            }
            *result = 0;
            return true;
        }
        return false;
    case WM_NCHITTEST: {
        // Hosted in the Windows host's frame: the frame's resizing borders lie under this window,
        // which passes those points on to it.
        if (GetWindowLongW(msg->hwnd, GWL_STYLE) & WS_CHILD) {
            HWND frame = GetAncestor(msg->hwnd, GA_ROOT);
            RECT rect;
            GetWindowRect(frame, &rect);
            const POINT point{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
            if (win32::frameHitTest(rect, point, win32::resizeBorderThickness(frame), isMaximized(frame)) == HTCLIENT)
                return false;
            *result = HTTRANSPARENT;
            return true;
        }
        if (isMaximized(msg->hwnd))
            return false;
        RECT rect;
        GetWindowRect(msg->hwnd, &rect);
        const int x = GET_X_LPARAM(msg->lParam);
        const int y = GET_Y_LPARAM(msg->lParam);
        const int border = frameThickness(msg->hwnd);
        const bool left = x < rect.left + border;
        const bool right = x >= rect.right - border;
        const bool top = y < rect.top + border;
        const bool bottom = y >= rect.bottom - border;
        LRESULT hit = 0;
        if (top && left)
            hit = HTTOPLEFT;
        else if (top && right)
            hit = HTTOPRIGHT;
        else if (bottom && left)
            hit = HTBOTTOMLEFT;
        else if (bottom && right)
            hit = HTBOTTOMRIGHT;
        else if (left)
            hit = HTLEFT;
        else if (right)
            hit = HTRIGHT;
        else if (top)
            hit = HTTOP;
        else if (bottom)
            hit = HTBOTTOM;
        if (hit == 0)
            return false; // client area: the title bar moves the window itself
        *result = hit;
        return true;
    }
    default:
        return false;
    }
}

#else

void WindowsFrameFilter::attach(QWindow *)
{
}

bool WindowsFrameFilter::nativeEventFilter(const QByteArray &, void *, qintptr *)
{
    return false;
}

#endif

} // namespace mosswick
