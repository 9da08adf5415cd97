/*
 * Passes the main window's frame work to the win32 helpers on Windows; elsewhere it does nothing
 * and leaves messages to Qt.
 */
#include "window_frame.h"

#ifdef _WIN32
#include "win32/win32_window.h"
#endif

namespace mosswick {

#ifdef _WIN32

void keepNativeFrame(quintptr window)
{
    win32::keepNativeFrame(reinterpret_cast<HWND>(window));
}

bool answerFrameMessage(const QByteArray &eventType, void *message, quintptr window, qintptr *result)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    // Other windows of the application, such as dialogs, keep their default handling.
    if (msg->hwnd != reinterpret_cast<HWND>(window))
        return false;
    // A local value, so *result stays untouched when the message is not answered.
    LRESULT answer = 0;
    if (!win32::frameMessage(*msg, &answer))
        return false;
    *result = answer;
    return true;
}

#else

void keepNativeFrame(quintptr)
{
}

bool answerFrameMessage(const QByteArray &, void *, quintptr, qintptr *)
{
    return false;
}

#endif

} // namespace mosswick
