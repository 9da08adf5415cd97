#include "win32_window.h"

#include "dpi_scale.h"
#include "host_identity.h"
#include "title_bar_theme.h"

#include <windowsx.h>

namespace mosswick::win32 {

namespace {
// Not named in older SDK headers.
constexpr UINT dwmColorizationColorChanged = 0x0320;
constexpr UINT dpiChanged = 0x02E0;

int liveWindows = 0;
bool classRegistered = false;

bool isMaximized(HWND window)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    return GetWindowPlacement(window, &placement) && placement.showCmd == SW_SHOWMAXIMIZED;
}

void enableNonClientDpiScaling(HWND window)
{
    // Windows 10 1607 and later only; looked up each time so that older systems still start.
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (user32 == nullptr)
        return;
    using EnableFunction = BOOL(WINAPI *)(HWND);
    auto enable =
        reinterpret_cast<EnableFunction>(reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable != nullptr)
        enable(window);
    FreeLibrary(user32);
}
} // namespace

Win32Window::Win32Window()
{
    ++liveWindows;
}

Win32Window::~Win32Window()
{
    --liveWindows;
    destroyWindow();
}

bool Win32Window::registerWindowClass()
{
    if (classRegistered)
        return true;
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(101));
    windowClass.lpszClassName = hostWindowClassName;
    // Still registered when a previous unregistration came while a window of the class was being
    // destroyed.
    classRegistered = RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return classRegistered;
}

bool Win32Window::createWindow(const std::wstring &title, Point origin, Size size)
{
    destroyWindow();
    if (!registerWindowClass())
        return false;

    const unsigned dpi = monitorDpiNear(POINT{origin.x, origin.y});
    HWND window = CreateWindowExW(0, hostWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                  toPhysicalPixels(origin.x, dpi), toPhysicalPixels(origin.y, dpi),
                                  toPhysicalPixels(size.width, dpi), toPhysicalPixels(size.height, dpi), nullptr,
                                  nullptr, GetModuleHandleW(nullptr), this);
    if (window == nullptr)
        return false;
    applyTitleBarTheme(window);
    return onCreated();
}

void Win32Window::showWindow()
{
    if (m_window != nullptr)
        ShowWindow(m_window, SW_SHOWNORMAL);
}

void Win32Window::destroyWindow()
{
    onDestroyed();
    if (m_window != nullptr) {
        HWND window = m_window;
        m_window = nullptr;
        DestroyWindow(window);
    }
    // Fails while a window of the class still exists (this runs again from its WM_DESTROY); the
    // flag then stays, and the outer call unregisters it.
    if (liveWindows == 0 && classRegistered && UnregisterClassW(hostWindowClassName, GetModuleHandleW(nullptr)))
        classRegistered = false;
}

void Win32Window::attachContent(HWND content)
{
    m_content = content;
    if (content == nullptr || m_window == nullptr)
        return;
    SetParent(content, m_window);
    const RECT area = clientArea();
    MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(content);
}

void Win32Window::setQuitWhenClosed(bool quitWhenClosed)
{
    m_quitWhenClosed = quitWhenClosed;
}

RECT Win32Window::clientArea() const
{
    RECT area{};
    if (m_window != nullptr)
        GetClientRect(m_window, &area);
    return area;
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        if (self != nullptr)
            self->m_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->handleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // The window is already going: forget it first so that destroyWindow does not destroy it
        // again, and stop routing its remaining messages to this object.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        m_window = nullptr;
        destroyWindow();
        if (m_quitWhenClosed)
            PostQuitMessage(0);
        return 0;
    case dpiChanged: {
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_NCCALCSIZE: {
        // No caption and no visible frame: the client area is the whole window (with wparam FALSE,
        // as at creation, as well as TRUE), the application draws its own title bar. The styles
        // stay, so Windows still resizes, snaps and animates the window. A maximised window
        // reaches past its monitor by the frame's thickness, which is taken back so nothing is
        // cut off.
        RECT *proposed = wparam == TRUE ? &reinterpret_cast<NCCALCSIZE_PARAMS *>(lparam)->rgrc[0]
                                        : reinterpret_cast<RECT *>(lparam);
        if (proposed != nullptr && isMaximized(window)) {
            const int inset = resizeBorderThickness(window);
            proposed->left += inset;
            proposed->top += inset;
            proposed->right -= inset;
            proposed->bottom -= inset;
        }
        return 0;
    }
    case WM_NCHITTEST: {
        // The resizing borders lie inside the window now; the content passes them on (HTTRANSPARENT).
        RECT frame{};
        GetWindowRect(window, &frame);
        const POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        return frameHitTest(frame, point, resizeBorderThickness(window), isMaximized(window));
    }
    case WM_SIZE:
        if (m_content != nullptr) {
            const RECT area = clientArea();
            MoveWindow(m_content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (m_content != nullptr)
            SetFocus(m_content);
        return 0;
    case dwmColorizationColorChanged:
        applyTitleBarTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

int resizeBorderThickness(HWND window)
{
    const unsigned dpi = GetDpiForWindow(window);
    return GetSystemMetricsForDpi(SM_CXSIZEFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
}

LRESULT frameHitTest(const RECT &frame, POINT point, int border, bool maximized)
{
    if (point.x < frame.left || point.x >= frame.right || point.y < frame.top || point.y >= frame.bottom)
        return HTNOWHERE;
    if (maximized)
        return HTCLIENT;
    const bool left = point.x < frame.left + border;
    const bool right = point.x >= frame.right - border;
    const bool top = point.y < frame.top + border;
    const bool bottom = point.y >= frame.bottom - border;
    if (top)
        return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom)
        return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left)
        return HTLEFT;
    if (right)
        return HTRIGHT;
    return HTCLIENT;
}

void keepNativeFrame(HWND window)
{
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    SetWindowLongW(window, GWL_STYLE, style | WS_THICKFRAME | WS_CAPTION | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    // Have Windows recompute the non-client area through our WM_NCCALCSIZE.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool frameMessage(const MSG &message, LRESULT *result)
{
    switch (message.message) {
    case WM_NCCALCSIZE:
        if (message.wParam == TRUE) {
            // The client area takes the whole window. A maximised window reaches past the monitor
            // by the frame's thickness, which is taken back so nothing is cut off.
            if (isMaximized(message.hwnd)) {
                auto *params = reinterpret_cast<NCCALCSIZE_PARAMS *>(message.lParam);
                const int inset = resizeBorderThickness(message.hwnd);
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
        if (GetWindowLongW(message.hwnd, GWL_STYLE) & WS_CHILD) {
            HWND frame = GetAncestor(message.hwnd, GA_ROOT);
            RECT rect;
            GetWindowRect(frame, &rect);
            const POINT point{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
            if (frameHitTest(rect, point, resizeBorderThickness(frame), isMaximized(frame)) == HTCLIENT)
                return false;
            *result = HTTRANSPARENT;
            return true;
        }
        if (isMaximized(message.hwnd))
            return false;
        RECT rect;
        GetWindowRect(message.hwnd, &rect);
        const int x = GET_X_LPARAM(message.lParam);
        const int y = GET_Y_LPARAM(message.lParam);
        const int border = resizeBorderThickness(message.hwnd);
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

bool Win32Window::onCreated()
{
    return true;
}

void Win32Window::onDestroyed() {}

} // namespace mosswick::win32
