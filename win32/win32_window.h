#pragma once

#include <windows.h>

#include <string>

namespace mosswick::win32 {

// A top-level window that hosts one child window filling its client area. The class is
// registered on first use under the host's fixed name, so that a second start can find it.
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
