#pragma once

#include <windows.h>

#include <string>

namespace mosswick::win32 {

// The thickness of the resizing border at the window's DPI, in physical pixels.
int resizeBorderThickness(HWND window);

// What a point (screen coordinates) of a window without a visible frame is: a resizing border
// (HTLEFT, HTTOPRIGHT, ...) within `border` pixels of an edge, HTCLIENT inside, HTNOWHERE outside.
// A maximised window has no resizing borders.
LRESULT frameHitTest(const RECT &frame, POINT point, int border, bool maximized);

// A window whose content draws its own title bar (the Qt main window) keeps the native frame
// styles (resizing borders, snapping, the minimise and maximise animations); Windows recomputes
// its non-client area through frameMessage.
void keepNativeFrame(HWND window);

// The non-client messages of such a window: WM_NCCALCSIZE hands it the whole window as client
// area, WM_NCHITTEST finds the resizing borders (or, for a window hosted as a child, passes the
// host's borders on to it). True with *result set when the message is answered here.
bool frameMessage(const MSG &message, LRESULT *result);

// A top-level window that hosts one child window filling its client area. It draws no caption and
// no frame (the client area is the whole window; the content draws its own title bar) but keeps
// the overlapped window's styles, so resizing at the edges, snapping and the DPI handling stay.
// The class is registered on first use under the host's fixed name, so that a second start can
// find it.
class Win32Window
{
public:
    struct Point
    {
        int x = 0;
        int y = 0;
    };
    struct Size
    {
        int width = 0;
        int height = 0;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window hidden, at origin and size (logical pixels) scaled for the monitor
    // nearest to the origin. False when the window or its content cannot be created.
    bool createWindow(const std::wstring &title, Point origin, Size size);
    void showWindow();
    void destroyWindow();
    void attachContent(HWND content);
    void setQuitWhenClosed(bool quitWhenClosed);
    RECT clientArea() const;

    HWND handle() const { return m_window; }
    HWND content() const { return m_content; }

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool onCreated();
    virtual void onDestroyed();

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static bool registerWindowClass();

    bool m_quitWhenClosed = false;
    HWND m_window = nullptr;
    HWND m_content = nullptr;
};

} // namespace mosswick::win32
